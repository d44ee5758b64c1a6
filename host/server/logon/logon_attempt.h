// logon_attempt.h -- INTERNAL. One logon attempt, the same for a terminal
// caller and the web page: the logon guard first (a throttled attempt is
// refused before any password is hashed), then the password, checked away
// from the event loop (password_checks.h), and only after the right
// password whether the user is on line already.
//
// The attempt runs in steps on the loop: the stored hash and the guard
// (which counts the attempt before anything is checked);
// the hash on a worker thread while the loop serves everyone else (no host
// call is open meanwhile); then the logon itself, one host call in which
// the password-check vector and the connect hooks run in their usual order.
// A caller who leaves while his password is being checked is not logged
// on; a wrong password of his still counts as a failure.  A handle with no
// account is checked against the desk's dummy hash, so that it costs the
// same time as a wrong password for one that exists.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "host/server/logon/logon_desk.h"

namespace host::server {

enum class LogonResult {
  accepted,         // on line on the channel taken
  refused,          // unknown handle or wrong password (counted by the guard)
  throttled,        // the guard refused the attempt: nothing was checked
  on_line_already,  // the right password, but the user is on line elsewhere
  retired,          // the handle was replaced by a handle change
  sent_off,         // the right password, but the module refused the logon and
                    // told him why (a change of his handle made while he was
                    // away); not counted as a failure
  busy,             // no channel could be taken
};

struct LogonAttempt {
  LogonResult result = LogonResult::refused;
  std::chrono::milliseconds wait{0};  // (throttled) until an attempt may be made
  bool locked_out = false;            // (throttled) a lock-out rather than a delay
};

// What the front end of a logon attempt gives it.  Each is called on the
// loop, with no host call running.
struct LogonCaller {
  // Who tries, for the guard; an accepted logon makes him known for the
  // account (a browser keeps the device id it gave here).
  LogonSource source;
  std::function<bool()> still_there;  // false once the caller has left
  // Called only when the logon is to go ahead; returns the channel to log
  // on (attached to the caller's session) or -1 when none is free.  After
  // anything but `accepted` the front end gives back a channel it took.
  // Called again, when the account was replaced while its password was
  // being checked, it returns the channel it took before.
  std::function<int()> take_channel;
  std::function<void(const LogonAttempt&)> done;  // the outcome, once
  std::function<void()> left;                     // instead of done when the caller has left (may be empty)
};

// Logs HANDLE on with PASSWORD for CALLER.  CALLER.done is called once with
// the outcome -- at once for an attempt the guard refuses or an unknown
// handle, else when the password check has come back -- unless the caller
// has left meanwhile: then CALLER.left is called, when there is one.
// REQUIRES: no host call is running.
void attempt_logon(LogonDesk desk, std::string handle, std::string password, LogonCaller caller);

// The whole seconds a throttled caller is to wait (at least 1), and the
// text telling him so.
long long throttled_seconds(const LogonAttempt& attempt);
std::string throttled_text(const LogonAttempt& attempt);

}  // namespace host::server
