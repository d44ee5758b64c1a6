// unechoed_input.h -- INTERNAL. A password typed at the sysop's console:
// while an EchoOff lives, a console that is a terminal does not show what
// is typed.  A console that is a pipe is read as it is.
#pragma once

#include <termios.h>

namespace host::server {

class EchoOff {
 public:
  // Turns echo off on FD when FD is a terminal; does nothing otherwise.
  explicit EchoOff(int fd);
  // Puts the terminal's echo back as it was.
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  // Whether echo was turned off (FD is a terminal): the line end the
  // sysop types is not shown either.
  bool active() const { return active_; }

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};
};

}  // namespace host::server
