// signup_throttle.h -- INTERNAL. How many sign-ups each address may try in
// a window of time, telnet and the web page alike.
//
// A sign-up is counted when it is tried in earnest: its handle and password
// keep the rules, and the board is about to look whether the handle is
// free.  So a taken handle, which that look reveals, costs a sign-up too:
// nobody learns which handles exist faster than he may sign up.  The
// addresses remembered are bounded; when they are full those with nothing
// left in the window go first, then the one whose last sign-up is oldest.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace host::server {

class SignupThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kAddresses = 4096;

  // PER_WINDOW sign-ups from one address in each WINDOW; zero: no limit.
  SignupThrottle(int per_window, std::chrono::milliseconds window) : per_window_(per_window), window_(window) {}

  // May ADDRESS try a sign-up at NOW?  When it may, the sign-up is counted
  // and zero is returned; else how long until it may.
  std::chrono::milliseconds admit(std::string_view address, Clock::time_point now);

 private:
  int per_window_;
  std::chrono::milliseconds window_;
  std::map<std::string, std::deque<Clock::time_point>, std::less<>> tried_;
};

}  // namespace host::server
