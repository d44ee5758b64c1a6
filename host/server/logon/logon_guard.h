// logon_guard.h -- INTERNAL. Throttling of logons against password guessing,
// for every way in (telnet and the web page alike), bound to whoever
// guesses rather than to the account guessed at.
//
// Who tries.  A caller is *known* for an account when he logged on to it
// before: a browser that carries a device cookie it was given at such a
// logon, a terminal caller from an address such a logon came from (the
// last kKnownPerAccount of each are kept per account).  Anyone else is
// unknown.
//
// What is counted.  An unknown caller's attempt counts for the account
// named (whatever its case, and whether or not it exists, so that a refusal
// tells nothing) and for the caller's address; a known caller's counts for
// him alone ("account 'x' from ADDRESS", "account 'x' on device ID").  So
// an attacker's guesses lock out the attacker and strangers to the account,
// never the account's own user on his own browser or address, and a flood
// from one address behind a NAT never locks out the users there who have
// logged on from it before.
//
// Every attempt counts *before* its password is checked: admit() counts it
// as pending, and settle() says how its check came out.  A key whose
// failures and pending attempts together reach its limit takes no more,
// so however many guesses arrive at once no more are checked than the
// limit; a failure that reaches the limit locks the key out for `lockout`,
// and the board's audit says so.  Failures older than `lockout` are
// forgotten.  The first failure costs nothing; after the second and every
// further one the next attempt for that key must wait `delay`, then twice
// as long each time (at most 64 times); while a key that has failed has a
// check in flight, a further attempt waits `delay`.  A success forgets the
// failures of the known caller who made it, and counts nothing against the
// account or the address.
//
// What is kept.  Records of existing accounts and of known callers are never
// dropped while they hold something to enforce (the account table bounds
// them).  Records of addresses and of handles with no account are kept at
// most `unknown_records`; when they are full the stale ones go, then the
// oldest that are neither locked out nor being checked: a flood of one-off
// failures never frees a lock-out.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host::server {

struct LogonLimits {
  std::chrono::milliseconds delay = std::chrono::seconds(1);  // zero: no delay
  int account_failures = 10;  // failures that lock an account (or a known caller) out; zero: never
  int address_failures = 30;  // failures that lock an address out; zero: never
  std::chrono::milliseconds lockout = std::chrono::minutes(15);
  size_t unknown_records = 4096;  // records of addresses and of handles with no account
};

// Who makes a logon attempt.
struct LogonSource {
  std::string address;    // the caller's IP address
  std::string device;     // a browser's device cookie (empty: none, or a terminal)
  bool terminal = false;  // a terminal caller: known by his address
};

class LogonGuard {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kKnownPerAccount = 8;  // devices and addresses remembered per account

  // AUDIT(caption, text) is told of every lock-out.
  LogonGuard(LogonLimits limits, std::function<void(std::string_view, std::string_view)> audit)
      : limits_(limits), audit_(std::move(audit)) {}

  // The keys an admitted attempt was counted under, for settle().
  struct Ticket {
    std::vector<std::string> keys;
    bool known = false;  // made by a caller known for the account
  };
  struct Verdict {
    bool allowed = true;
    bool locked_out = false;            // (not allowed) a lock-out, not a delay
    std::chrono::milliseconds wait{0};  // (not allowed) until an attempt may be made
    Ticket ticket;                      // (allowed) what to settle
  };
  // May SOURCE try to log on to HANDLE (EXISTS: there is such an account)
  // at NOW?  When it may, the attempt is counted as pending at once, and
  // the caller must settle() the ticket exactly once.
  Verdict admit(std::string_view handle, bool exists, const LogonSource& source, Clock::time_point now);
  // The check of an admitted attempt came back: SUCCEEDED (the right
  // password) or a failure.
  void settle(const Ticket& ticket, bool succeeded, Clock::time_point now);
  // SOURCE logged on to HANDLE: from now on he is known for it.
  void remember(std::string_view handle, const LogonSource& source);

  // Every locked-out key at NOW with the time left, for the console:
  // "account 'name'", "address A", "account 'name' from A",
  // "account 'name' on device ID".
  std::map<std::string, std::chrono::milliseconds> lockouts(Clock::time_point now) const;
  // Lifts at once every lock-out and failure count of the account HANDLE
  // (any case, known callers included) and of the address WHAT: WHAT is
  // either.  Returns the keys whose lock-out was lifted.
  std::vector<std::string> unlock(std::string_view what, Clock::time_point now);

 private:
  struct Record {
    int failures = 0;  // since the last lock-out, within `lockout`
    int pending = 0;   // admitted, check not back yet
    Clock::time_point last_failure;
    Clock::time_point not_before;  // the delay after the last failure
    Clock::time_point locked_until;
  };
  struct Known {
    std::deque<std::string> devices;
    std::deque<std::string> addresses;
  };
  // Which table a key's record lives in: kept while it matters, or bounded.
  enum class Table { kept, bounded };

  static std::string account_name(std::string_view handle);
  int limit_of(std::string_view key) const;
  Verdict verdict(const Record* record, int limit, Clock::time_point now) const;
  Record* find(const std::string& key);
  const Record* find(const std::string& key) const;
  // The record of KEY in TABLE, made when missing; null when the bounded
  // table is full of records that must stay.
  Record* record_for(const std::string& key, Table table, Clock::time_point now);
  void count_failure(const std::string& key, Record& record, Clock::time_point now);
  // Forgets KEY's record when it holds nothing left to enforce.
  void forget_if_idle(const std::string& key, Clock::time_point now);
  bool idle(const Record& record, Clock::time_point now) const;
  // Makes room in the bounded table; false when none can be made.
  bool make_room(Clock::time_point now);

  LogonLimits limits_;
  std::function<void(std::string_view, std::string_view)> audit_;
  std::map<std::string, Record, std::less<>> kept_;     // existing accounts, known callers
  std::map<std::string, Record, std::less<>> bounded_;  // addresses, handles with no account
  std::map<std::string, Known, std::less<>> known_;     // by account name
};

}  // namespace host::server
