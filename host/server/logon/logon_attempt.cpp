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

struct Pending {
  std::string handle;
  std::string password;
  LogonCaller caller;
};

void refuse(LogonDesk desk, const Pending& pending) {
  desk.guard.failed(pending.handle, pending.caller.address, LogonGuard::Clock::now());
  pending.caller.done(LogonAttempt{LogonResult::refused});
}

// After the hash: the logon itself, as one host call.
void finish(LogonDesk desk, const std::shared_ptr<Pending>& pending, host::CheckedPassword checked);

// Before the hash: the stored hash is read and handed to a worker.
void check_password(LogonDesk desk, const std::shared_ptr<Pending>& pending) {
  std::string hash = host::password_hash_of(pending->handle);
  if (hash.empty()) return refuse(desk, *pending);
  desk.guard.begin_check(pending->handle, pending->caller.address);
  auto checked = std::make_shared<host::CheckedPassword>(host::CheckedPassword{pending->password, std::move(hash)});
  desk.password_checks.run([checked] { checked->matches = password_matches(checked->password, checked->hash); },
                           [desk, pending, checked] {
                             desk.guard.end_check(pending->handle, pending->caller.address);
                             finish(desk, pending, std::move(*checked));
                           });
}

void finish(LogonDesk desk, const std::shared_ptr<Pending>& pending, host::CheckedPassword checked) {
  if (!desk.open) return;
  const LogonCaller& caller = pending->caller;
  if (!caller.still_there()) {
    // Hanging up before the answer does not make a guess free.
    if (!checked.matches) desk.guard.failed(pending->handle, caller.address, LogonGuard::Clock::now());
    if (caller.left) caller.left();
    return;
  }
  if (const std::optional<host::Logon> on_line = host::on_line_outcome(pending->handle, checked.matches)) {
    if (*on_line != host::Logon::on_line) return refuse(desk, *pending);
    return caller.done(LogonAttempt{LogonResult::on_line_already});
  }
  const int channel = caller.take_channel();
  if (channel < 0) return caller.done(LogonAttempt{LogonResult::busy});
  const host::Logon outcome = host::logon_checked(channel, pending->handle, checked);
  switch (outcome) {
    case host::Logon::accepted:
      desk.guard.succeeded(pending->handle, LogonGuard::Clock::now());
      return caller.done(LogonAttempt{LogonResult::accepted});
    case host::Logon::stale: return check_password(desk, pending);
    case host::Logon::retired: return caller.done(LogonAttempt{LogonResult::retired});
    case host::Logon::busy: return caller.done(LogonAttempt{LogonResult::busy});
    case host::Logon::on_line: return caller.done(LogonAttempt{LogonResult::on_line_already});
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
  const LogonGuard::Verdict verdict = desk.guard.check(handle, caller.address, LogonGuard::Clock::now());
  if (!verdict.allowed) {
    return caller.done(LogonAttempt{LogonResult::throttled, verdict.wait, verdict.locked_out});
  }
  auto pending = std::make_shared<Pending>(Pending{std::move(handle), std::move(password), std::move(caller)});
  if (pending->handle.empty() || pending->handle.size() >= HANDLE_SIZE) return refuse(desk, *pending);
  check_password(desk, pending);
}

long long throttled_seconds(const LogonAttempt& attempt) {
  return std::max<long long>(1, (attempt.wait.count() + 999) / 1000);
}

std::string throttled_text(const LogonAttempt& attempt) {
  const long long seconds = throttled_seconds(attempt);
  const std::string wait = std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  if (attempt.locked_out) {
    return "Too many failed logons for this handle or from your address: logons are locked for " + wait + ".";
  }
  return "After a failed logon, please wait " + wait + " before trying again.";
}

}  // namespace host::server
