// unechoed_input.cpp -- echo off while a password is typed (see
// unechoed_input.h).
#include "host/server/sysop/unechoed_input.h"

#include <unistd.h>

namespace host::server {

EchoOff::EchoOff(int fd) : fd_(fd) {
  if (::isatty(fd_) == 0 || ::tcgetattr(fd_, &saved_) != 0) return;
  termios quiet = saved_;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  active_ = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
}

EchoOff::~EchoOff() {
  if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

}  // namespace host::server
