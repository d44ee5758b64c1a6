// recorder.h -- collects the events of one scenario command as text lines.
//
// The engine reports every visible effect through host::Events; the
// recorder renders each one in the expectation syntax (render.h) and keeps
// them in order until the driver takes them for the command that caused
// them.  Consecutive `out` events to the same channel are merged into one,
// as long as no other event comes between them.  Queries and the runner's
// own notes (`reply CH none`, `denied CH` for an unknown account) are added
// with add().
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/engine/events.h"

namespace scenario {

class Recorder : public host::Events {
 public:
  // Appends an already rendered event line.
  void add(std::string line);
  // Returns the events recorded since the last take() and forgets them.
  std::vector<std::string> take();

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
  // Turns a pending run of `out` text into its event line.
  void flush_output();

  struct PendingOutput {
    int channel;
    std::string text;
  };
  std::optional<PendingOutput> pending_output_;
  std::vector<std::string> lines_;
};

}  // namespace scenario
