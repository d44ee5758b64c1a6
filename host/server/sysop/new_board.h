// new_board.h -- INTERNAL. A board of the sysop's own (--new-board): before
// the board starts, the console asks for his handle and his password, which
// make the new board's one account.
#pragma once

#include <iosfwd>

#include "host/base/status.h"
#include "host/server/board/board.h"

namespace host::server {

// Asks on OUT, and reads lines from the file descriptor IN_FD (unbuffered:
// the lines after them are left for the console), for
// the sysop's handle -- under the board's handle rules (host::settings())
// -- and his password, typed twice and not echoed when IN_FD is a
// terminal; asks again after a mistake.  Fills *SYSOP, or returns an error
// when the input ends first.
Status ask_new_sysop(int in_fd, std::ostream& out, NewSysop* sysop);

}  // namespace host::server
