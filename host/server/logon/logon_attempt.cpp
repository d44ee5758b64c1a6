// logon_attempt.cpp -- one logon attempt through the logon guard, its
// password checked away from the loop (see logon_attempt.h).
#include "host/server/logon/logon_attempt.h"

#include <algorithm>
#include <memory>
#include <string>

#include "host/api/host_services.h"
#include "host/base/requires.h"
#include "host/engine/call.h"
#include "host/engine/host.h"
#include "host/services/passwords.h"

namespace host::server {
namespace {

// Carries one logon attempt from the guard, through a password check on a worker, to the logon
// itself back on the loop. attempt_logon asks the guard and builds the shared Pending,
// check_password compares the password away from the loop, and finish makes the host call and
// answers the caller. The Pending travels through the callbacks with the guard's ticket, by which
// the outcome is reported back. When the stored hash turns out stale, finish goes back to
// check_password with the same Pending.
struct Pending {
  std::string handle;
  std::string password;
  LogonCaller caller;
  LogonGuard::Ticket ticket;  // the guard's count of this attempt, settled once
};

// SUCCEEDED tells whether the password was right, not whether the user got on: a busy board or a
// retired account settles as a success.
void settle(LogonDesk desk, const Pending& pending, bool succeeded) {
  desk.guard.settle(pending.ticket, succeeded, LogonGuard::Clock::now());
}

// A wrong password and an unknown handle get this same answer, so the caller cannot tell which
// handles exist.
void refuse(LogonDesk desk, const Pending& pending) {
  settle(desk, pending, false);
  pending.caller.done(LogonAttempt{LogonResult::refused});
}

// After the hash: the logon itself, as one host call.
void finish(LogonDesk desk, const std::shared_ptr<Pending>& pending, host::CheckedPassword checked);

// The password against HASH, the stored one (the dummy when there is no
// account), on a worker; then finish() on the loop.
void check_password(LogonDesk desk, const std::shared_ptr<Pending>& pending, std::string hash) {
  const bool exists = !hash.empty();
  // An unknown handle is still hashed, against the dummy, so that a quick answer does not give it
  // away.
  if (!exists) hash = desk.dummy_hash;
  auto checked = std::make_shared<host::CheckedPassword>(host::CheckedPassword{pending->password, std::move(hash)});
  // The worker touches only CHECKED, and the second function reads it after the work is done. In
  // the test, password_matches must stay to the left of EXISTS: the other way round, && would skip
  // the hashing for an unknown handle.
  desk.password_checks.run(
      [checked, exists] { checked->matches = password_matches(checked->password, checked->hash) && exists; },
      [desk, pending, checked, exists] {
        // The desk may have closed while the worker was hashing; then neither the guard nor the
        // caller is called.
        if (!desk.open) return;
        if (!exists) {
          // An unknown handle ends here and never reaches the host call.
          if (!pending->caller.still_there()) {
            settle(desk, *pending, false);
            if (pending->caller.left) pending->caller.left();
            return;
          }
          return refuse(desk, *pending);
        }
        finish(desk, pending, std::move(*checked));
      });
}

void finish(LogonDesk desk, const std::shared_ptr<Pending>& pending, host::CheckedPassword checked) {
  const LogonCaller& caller = pending->caller;
  if (!caller.still_there()) {
    // Hanging up before the answer does not make a guess free.
    settle(desk, *pending, checked.matches);
    if (caller.left) caller.left();
    return;
  }
  // Asked before a channel is taken, so a user who is already on line does not use one up. Only
  // the right password learns that he is on line; a wrong one is refused like any other.
  if (const std::optional<host::Logon> on_line = host::on_line_outcome(pending->handle, checked.matches)) {
    if (*on_line != host::Logon::on_line) return refuse(desk, *pending);
    settle(desk, *pending, true);
    return caller.done(LogonAttempt{LogonResult::on_line_already});
  }
  const int channel = caller.take_channel();
  // With no channel free, a wrong password is still refused and counted as a failure, not told
  // that the board is busy.
  if (channel < 0) {
    if (!checked.matches) return refuse(desk, *pending);
    settle(desk, *pending, true);
    return caller.done(LogonAttempt{LogonResult::busy});
  }
  const host::Logon outcome = host::logon_checked(channel, pending->handle, checked);
  switch (outcome) {
    case host::Logon::accepted:
      settle(desk, *pending, true);
      // Only an accepted logon makes this source known to the guard for the handle.
      desk.guard.remember(pending->handle, caller.source);
      return caller.done(LogonAttempt{LogonResult::accepted});
    // The hash is fetched afresh and the password checked again under the same ticket, so the
    // retry is not admitted as a second attempt. If the account has gone meanwhile, the empty hash
    // leads to the dummy and a refusal.
    case host::Logon::stale: return check_password(desk, pending, host::password_hash_of(pending->handle));
    case host::Logon::retired: settle(desk, *pending, true); return caller.done(LogonAttempt{LogonResult::retired});
    case host::Logon::busy:
    case host::Logon::on_line:
      // The password was right, so the user is not charged with a failure for either.
      settle(desk, *pending, true);
      return caller.done(LogonAttempt{outcome == host::Logon::busy ? LogonResult::busy : LogonResult::on_line_already});
    case host::Logon::denied:
      // The host's own check said yes: the module said no (and why).
      if (checked.matches) return caller.done(LogonAttempt{LogonResult::sent_off});
      return refuse(desk, *pending);
    case host::Logon::no_account: return refuse(desk, *pending);
  }
  refuse(desk, *pending);
}

}  // namespace

void attempt_logon(LogonDesk desk, std::string handle, std::string password, LogonCaller caller) {
  REQUIRES(!call_running());
  // An empty or overlong handle is not looked up. It goes on with an empty hash, and so through
  // the guard and the dummy check like an unknown one.
  const bool fits = !handle.empty() && handle.size() < HANDLE_SIZE;
  std::string hash = fits ? host::password_hash_of(handle) : std::string();
  // The lookup comes first because the guard is told whether the account exists.
  LogonGuard::Verdict verdict = desk.guard.admit(handle, !hash.empty(), caller.source, LogonGuard::Clock::now());
  if (!verdict.allowed) {
    // A throttled attempt ends before any password is hashed.
    return caller.done(LogonAttempt{LogonResult::throttled, verdict.wait, verdict.locked_out});
  }
  // HANDLE is moved away only here, after the lookup and the guard have used it.
  auto pending = std::make_shared<Pending>(
      Pending{std::move(handle), std::move(password), std::move(caller), std::move(verdict.ticket)});
  check_password(desk, pending, std::move(hash));
}

long long throttled_seconds(const LogonAttempt& attempt) {
  // Rounds up to whole seconds and never says 0: a count of 1 gives 1, 1001 gives 2, and 0 is
  // raised to 1.
  return std::max<long long>(1, (attempt.wait.count() + 999) / 1000);
}

std::string throttled_text(const LogonAttempt& attempt) {
  const long long seconds = throttled_seconds(attempt);
  const std::string wait = std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  if (attempt.locked_out) {
    return "Too many failed logons for this handle or from your address: logons are locked for " + wait +
           " (a logon from a browser or an address you logged on from before is not held up).";
  }
  return "After a failed logon, please wait " + wait + " before trying again.";
}

}  // namespace host::server
