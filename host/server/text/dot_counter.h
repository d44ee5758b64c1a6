// dot_counter.h -- INTERNAL. A run of progress dots shown as a counter.
//
// The handle changer writes one dot per step of its mail forwarding: one
// step per message, and a last one that finds no more.  A big mailbox would
// fill a terminal with thousands of them.  The terminal shows such a run as
// one line that counts the messages instead ("Mail forwarded: 1234"),
// rewritten in place with a carriage return; the module's output itself is
// unchanged.  Only a text made of dots alone counts as part of a run; any
// other text ends the run, its last count shown first.
#pragma once

#include <string>
#include <string_view>

namespace host::server {

class DotCounter {
 public:
  // What the terminal shows for the output TEXT: a counter line while
  // dots arrive, TEXT itself otherwise (after the run's final count).
  std::string render(std::string_view text);

 private:
  long long dots_ = 0;   // in the present run
  long long shown_ = 0;  // the count the counter line shows
};

}  // namespace host::server
