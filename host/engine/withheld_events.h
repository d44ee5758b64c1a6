// withheld_events.h -- INTERNAL. The events of a host call, held back until
// its transaction has committed.
//
// While a call runs, the engine makes this the event sink.  When the commit
// succeeds the events are passed on, in their order; when it fails they are
// dropped, so that nobody is told of a change that was rolled back, and the
// engine tells the user instead.  The events are plain records and their
// texts are kept in one buffer, both reused from call to call; a text equal
// to the one held just before it (an announcement's notice, injected to one
// channel after another) is kept once and shared by its events.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/base/event.h"

namespace host {

class WithheldEvents : public EventSink {
 public:
  void take(const Event& event) override;
  // Passes every event held to TARGET, in order, and forgets them.
  void release_to(EventSink& target);
  // Forgets every event held.
  void drop();
  // True when a client answer is among the events held.
  bool answered() const { return answered_; }

 private:
  // Where a held text lies in texts_.
  struct Span {
    std::size_t offset = 0;
    std::size_t size = 0;
  };
  struct Held {
    Event event;  // its texts are not valid here: see caption and text
    Span caption;
    Span text;
  };
  Span keep(std::string_view text);

  std::vector<Held> held_;
  std::string texts_;
  Span last_text_;
  bool answered_ = false;
};

}  // namespace host
