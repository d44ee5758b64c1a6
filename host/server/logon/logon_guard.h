// logon_guard.h -- INTERNAL. Throttling of logons against password guessing,
// for every way in (telnet and the web page alike).
//
// Failures are counted twice: for the account named (whatever its case, and
// whether or not it exists, so that a refusal tells nothing) and for the
// caller's address.  The first failure costs nothing; after the second and
// every further one the next attempt for that account or from that address
// must wait: `delay`, then twice as long each time (at most 64 times
// `delay`).  A key that reaches its
// number of failures is locked out for `lockout`; the board's audit says so.
// An attempt refused here is refused before any password is hashed.
// A successful logon forgets the account's failures; an address's failures
// are forgotten when it has had none for `lockout`.
// Passwords are checked while the board serves others, so several attempts
// can be in flight at once: while a key that has failed before has a check
// in flight, a further attempt for it waits `delay` (guesses are not run
// side by side to beat the delay); a key with no failures is not held up
// (many callers from one address logging on at once).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace host::server {

struct LogonLimits {
  std::chrono::milliseconds delay = std::chrono::seconds(1);  // zero: no delay
  int account_failures = 10;                                  // failures that lock an account out; zero: never
  int address_failures = 30;                                  // failures that lock an address out; zero: never
  std::chrono::milliseconds lockout = std::chrono::minutes(15);
};

class LogonGuard {
 public:
  using Clock = std::chrono::steady_clock;
  // AUDIT(caption, text) is told of every lock-out.
  LogonGuard(LogonLimits limits, std::function<void(std::string_view, std::string_view)> audit)
      : limits_(limits), audit_(std::move(audit)) {}

  struct Verdict {
    bool allowed = true;
    bool locked_out = false;            // (not allowed) a lock-out, not a delay
    std::chrono::milliseconds wait{0};  // (not allowed) until an attempt may be made
  };
  // May a logon to HANDLE from ADDRESS be tried at NOW?
  Verdict check(std::string_view handle, std::string_view address, Clock::time_point now);
  // A logon to HANDLE from ADDRESS failed (unknown handle or wrong password) at NOW.
  void failed(std::string_view handle, std::string_view address, Clock::time_point now);
  // A password check for HANDLE from ADDRESS has begun (after an allowed
  // check()), and has ended (before failed() or succeeded()).
  void begin_check(std::string_view handle, std::string_view address);
  void end_check(std::string_view handle, std::string_view address);
  // A logon to HANDLE succeeded at NOW: the account's failures are
  // forgotten (a lock-out stands).
  void succeeded(std::string_view handle, Clock::time_point now);

  // Every locked-out key at NOW with the time left, for the console:
  // "account 'name'" or "address A".
  std::map<std::string, std::chrono::milliseconds> lockouts(Clock::time_point now) const;

 private:
  struct Record {
    int failures = 0;  // since the last lock-out or success
    Clock::time_point last_failure;
    Clock::time_point not_before;  // the delay after the last failure
    Clock::time_point locked_until;
    int checks_in_flight = 0;
  };
  static std::string account_key(std::string_view handle);
  static std::string address_key(std::string_view address);
  Verdict verdict(const std::string& key, Clock::time_point now) const;
  void count_failure(const std::string& key, int lockout_failures, Clock::time_point now);
  // Forgets records with nothing left to enforce when the table has grown.
  void forget_stale(Clock::time_point now);

  LogonLimits limits_;
  std::function<void(std::string_view, std::string_view)> audit_;
  std::map<std::string, Record, std::less<>> records_;
};

}  // namespace host::server
