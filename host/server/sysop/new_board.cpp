// new_board.cpp -- asking a new board's sysop for his handle and password
// (see new_board.h).
#include "host/server/sysop/new_board.h"

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>

#include "host/server/logon/signup_rules.h"
#include "host/server/sysop/unechoed_input.h"
#include "host/server/text/typed_text.h"

namespace host::server {
namespace {

// Reads a line from FD into *LINE, a byte at a time: what follows it is
// left unread for the console.  False when the input ends first.
bool read_line(int fd, std::string* line) {
  line->clear();
  char c = 0;
  for (;;) {
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (c == '\n') break;
    *line += c;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// Shows PROMPT and reads a line into *LINE (SECRET: unechoed on a
// terminal).  False when the input has ended.
bool ask(int in_fd, std::ostream& out, const char* prompt, bool secret, std::string* line) {
  out << prompt << std::flush;
  EchoOff quiet(secret ? in_fd : -1);
  const bool read = read_line(in_fd, line);
  if (quiet.active()) out << "\n";
  return read;
}

}  // namespace

Status ask_new_sysop(int in_fd, std::ostream& out, NewSysop* sysop) {
  const auto ended = [] {
    return Status::Error("--new-board: the input ended before the sysop's handle and password were given");
  };
  out << "A new board: its first account is yours, the sysop's.\n";
  std::string line;
  while (sysop->handle.empty()) {
    if (!ask(in_fd, out, "Your handle: ", false, &line)) return ended();
    std::string why;
    sysop->handle = new_handle_from(trimmed(line), &why);
    if (sysop->handle.empty()) out << why << "\n";
  }
  out << "Your handle will be " << sysop->handle << ".\n";
  while (sysop->password.empty()) {
    std::string again, why;
    if (!ask(in_fd, out, "Your password: ", true, &line)) return ended();
    if (!acceptable_password(line, &why)) {
      out << why << "\n";
      continue;
    }
    if (!ask(in_fd, out, "Type it again: ", true, &again)) return ended();
    if (again != line) {
      out << "The two did not match.\n";
      continue;
    }
    sysop->password = line;
  }
  return Status::Ok();
}

}  // namespace host::server
