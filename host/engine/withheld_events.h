// withheld_events.h -- INTERNAL. The events of a host call, held back until
// its transaction has committed.
//
// While a call runs, the engine reports its events here instead of to the
// board or the runner.  When the commit succeeds they are passed on, in
// their order; when it fails they are dropped, so that nobody is told of a
// change that was rolled back, and the engine tells the user instead.
#pragma once

#include <functional>
#include <vector>

#include "host/engine/events.h"

namespace host {

class WithheldEvents : public Events {
 public:
  // Passes every event held to TARGET, in order, and forgets them.
  void release_to(Events& target);
  // Forgets every event held.
  void drop() {
    held_.clear();
    answered_ = false;
  }
  // True when a client answer is among the events held.
  bool answered() const { return answered_; }

  void out(int channel, std::string_view text) override;
  void inject(int channel, std::string_view text) override;
  void refused(int channel, std::string_view text) override;
  void status(int channel, int code) override;
  void disconnect(int channel) override;
  void bye(int channel, std::string_view text) override;
  void console(std::string_view caption, std::string_view text) override;
  void exit(int channel) override;
  void relog(int channel) override;
  void denied(int channel) override;
  void hangup(int channel) override;
  void reply_read_data(int channel, int code, std::string_view bytes) override;
  void reply_read_text(int channel, int code, std::string_view text) override;
  void reply_write_body(int channel, int code, std::string_view body) override;
  void reply_write_text(int channel, int code, std::string_view text) override;
  void reply_reject(int channel) override;

 private:
  std::vector<std::function<void(Events&)>> held_;
  bool answered_ = false;
};

}  // namespace host
