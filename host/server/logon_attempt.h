// logon_attempt.h -- INTERNAL. One logon attempt, the same for a terminal
// caller and the web page: the logon guard first (a throttled attempt is
// refused before any password is hashed), then the password, and only
// after the right password whether the user is on line already.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace host::server {

class Board;

enum class LogonResult {
  accepted,          // on line on the channel taken
  refused,           // unknown handle or wrong password (counted by the guard)
  throttled,         // the guard refused the attempt: nothing was checked
  on_line_already,   // the right password, but the user is on line elsewhere
  retired,           // the handle was replaced by a handle change
  busy,              // no channel could be taken
};

struct LogonAttempt {
  LogonResult result = LogonResult::refused;
  std::chrono::milliseconds wait{0};  // (throttled) until an attempt may be made
  bool locked_out = false;            // (throttled) a lock-out rather than a delay
};

// Logs HANDLE on with PASSWORD for a caller at ADDRESS.  TAKE_CHANNEL is
// called only when the logon is to go ahead; it returns the channel to log
// on (attached to the caller's session) or -1 when none is free.  After
// anything but `accepted` the caller gives back a channel it took.
// REQUIRES: no host call is running.
LogonAttempt attempt_logon(Board& board, std::string_view handle, std::string_view password,
                           std::string_view address, const std::function<int()>& take_channel);

// The whole seconds a throttled caller is to wait (at least 1), and the
// text telling him so.
long long throttled_seconds(const LogonAttempt& attempt);
std::string throttled_text(const LogonAttempt& attempt);

}  // namespace host::server
