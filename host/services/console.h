// console.h -- INTERNAL. The host console: entries shown to the sysop (the
// host's events) and appended, with a timestamp, to the console log when
// one is set.  shocst is the module's way in; inside a host call its log
// line is written only once the call has committed, so the log never holds
// an entry of a call that was undone.
#pragma once

#include <string_view>

namespace host::services {

// Shows an entry of the host's own (not of a host call) on the console and
// appends it to the console log at once.
void console_entry(std::string_view caption, std::string_view text);

}  // namespace host::services
