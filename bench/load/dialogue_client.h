// dialogue_client.h -- one simulated terminal caller of the load generator.
//
// A caller runs the own-handle change dialogue in a loop, one line at a
// time.  In Mode::change every round makes a change: log on, ENTER the
// module, "Y", a fresh handle, "Y", wait for the forwarding's closing text,
// "ok", and, re-logged, log on again under the new handle.  In Mode::browse
// the caller logs on once and then walks the dialogue without changing:
// ENTER, "?", "Y", a free handle, "N", "X", "X" (back at the host menu).  After every line it waits for that line's
// answer, a fixed text that ends it (the next prompt, or the probe text of the message that ends the module's output),
// and reports the time between the two.  Text that arrives meanwhile (other users' change notices) is skipped over.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace load {

using Clock = std::chrono::steady_clock;

enum class Mode { change, browse };

class DialogueClient {
 public:
  // NUMBER names the caller's first handle (seeded as L<NUMBER>r0),
  // PASSWORD is its password.
  DialogueClient(int number, std::string password, Mode mode);

  // The line to send now, once the answer to the last one has come (the
  // first call: empty, the board speaks first).  Empty when waiting.
  std::string next_line();
  // Bytes received from the board (telnet commands already removed).
  // Returns true when they completed the answer that was awaited; the time
  // it took is then in last_latency().
  bool received(std::string_view bytes, Clock::time_point now);
  // Marks LINE as sent at NOW.
  void sent(Clock::time_point now);

  std::chrono::nanoseconds last_latency() const { return latency_; }
  // Rounds completed: handle changes in Mode::change.
  long long rounds_done() const { return rounds_; }
  // The text the caller is waiting for.
  std::string_view awaited() const { return steps_[step_].answer; }

  // The handle of caller NUMBER after ROUNDS changes.
  static std::string handle_of(int number, long long rounds);

 private:
  struct Step {
    std::string line;    // what to send ("" at the greeting)
    std::string answer;  // the text that ends its answer
  };
  void plan_round();

  int number_;
  std::string password_;
  Mode mode_;
  bool logged_on_ = false;
  long long rounds_ = 0;
  Step steps_[10];
  int step_count_ = 0;
  int step_ = 0;
  bool line_due_ = true;  // the step's line has not been sent yet
  std::string pending_;   // received text not yet matched
  Clock::time_point sent_at_{};
  std::chrono::nanoseconds latency_{0};
};

}  // namespace load
