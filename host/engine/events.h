// events.h -- INTERNAL. What the module does through the host, as seen from
// outside.
//
// The engine reports every visible effect of a host call here: text sent or
// injected to a channel, statuses, disconnects, console entries, client
// answers, and the host's own reactions (exit, relog, denied).  The scenario
// runner records them; the board turns them into terminal and web output.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

class Events {
 public:
  virtual ~Events() = default;

  virtual void out(int channel, std::string_view text) = 0;       // outprf
  virtual void inject(int channel, std::string_view text) = 0;    // injoth
  virtual void refused(int channel, std::string_view text) = 0;   // injoth answered 0
  virtual void status(int channel, int code) = 0;                 // btuinj
  virtual void disconnect(int channel) = 0;                       // bbsdsc
  virtual void bye(int channel, std::string_view text) = 0;       // byenow
  virtual void console(std::string_view caption, std::string_view text) = 0;  // shocst
  virtual void exit(int channel) = 0;    // the input routine answered 0
  virtual void relog(int channel) = 0;   // the host re-logged the user
  virtual void denied(int channel) = 0;  // the password check refused a logon
  virtual void hangup(int channel) = 0;  // the channel was freed (any cause)

  // Client answers.
  virtual void reply_read_data(int channel, int code, std::string_view bytes) = 0;  // rsp2read
  virtual void reply_read_text(int channel, int code, std::string_view text) = 0;   // r2rprf
  virtual void reply_write_body(int channel, int code, std::string_view body) = 0;  // rsp2write
  virtual void reply_write_text(int channel, int code, std::string_view text) = 0;  // r2wprf
  virtual void reply_reject(int channel) = 0;                                        // rejectreq
};

// Events that go nowhere: for hosts driven by tools that look only at what
// is stored or at crashes (fuzzers, some tests).
class DiscardedEvents : public Events {
 public:
  void out(int, std::string_view) override {}
  void inject(int, std::string_view) override {}
  void refused(int, std::string_view) override {}
  void status(int, int) override {}
  void disconnect(int) override {}
  void bye(int, std::string_view) override {}
  void console(std::string_view, std::string_view) override {}
  void exit(int) override {}
  void relog(int) override {}
  void denied(int) override {}
  void hangup(int) override {}
  void reply_read_data(int, int, std::string_view) override {}
  void reply_read_text(int, int, std::string_view) override {}
  void reply_write_body(int, int, std::string_view) override {}
  void reply_write_text(int, int, std::string_view) override {}
  void reply_reject(int) override {}
};

}  // namespace host
