// recorder.h -- collects the events of one scenario command as text lines.
//
// The engine reports every visible effect as a host::Event; the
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

#include "host/base/event.h"

namespace scenario {

class Recorder : public host::EventSink {
 public:
  // Appends an already rendered event line.
  void add(std::string line);
  // Returns the events recorded since the last take() and forgets them.
  std::vector<std::string> take();

  void take(const host::Event& event) override;

 private:
  // Turns a pending run of `out` text into its event line.
  void flush_output();
  void out(int channel, std::string_view text);
  void answer(const host::Event& event);

  struct PendingOutput {
    int channel;
    std::string text;
  };
  std::optional<PendingOutput> pending_output_;
  std::vector<std::string> lines_;
};

}  // namespace scenario
