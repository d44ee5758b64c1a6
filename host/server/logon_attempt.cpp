// logon_attempt.cpp -- one logon attempt through the logon guard (see
// logon_attempt.h).
#include "host/server/logon_attempt.h"

#include <algorithm>
#include <optional>
#include <string>

#include "host/api/host_services.h"
#include "host/engine/host.h"
#include "host/server/board.h"

namespace host::server {
// Takes a logon through the guard, a look at who is on line and the host's own logon, in that
// order, and words the wait of a throttled caller. Any stage can end the attempt, so a channel is
// taken only after the earlier ones have passed. The time read at the start serves both the
// guard's check and its record of the outcome.
LogonAttempt attempt_logon(Board& board, std::string_view handle, std::string_view password,
                           std::string_view address, const std::function<int()>& take_channel) {
  LogonGuard& guard = board.logon_guard();
  const auto now = LogonGuard::Clock::now();
  const LogonGuard::Verdict verdict = guard.check(handle, address, now);
  if (!verdict.allowed) return {LogonResult::throttled, verdict.wait, verdict.locked_out};
  // Unknown handles and wrong passwords both end here, so the guard counts each and the caller
  // cannot tell them apart.
  const auto refused = [&] {
    guard.failed(handle, address, now);
    return LogonAttempt{LogonResult::refused};
  };
  if (handle.empty() || handle.size() >= HANDLE_SIZE) return refused();
  // A value here settles the attempt without using up a channel; only an empty optional goes on to
  // the logon.
  if (const std::optional<host::Logon> on_line = host::on_line_outcome(handle, password)) {
    return *on_line == host::Logon::on_line ? LogonAttempt{LogonResult::on_line_already} : refused();
  }
  const int channel = take_channel();
  if (channel < 0) return {LogonResult::busy};
  const host::Logon outcome = host::logon(channel, handle, password);
  switch (outcome) {
    case host::Logon::accepted:
      guard.succeeded(handle, now);
      return {LogonResult::accepted};
    // This result and the two below tell the guard nothing, neither failure nor success.
    case host::Logon::retired: return {LogonResult::retired};
    case host::Logon::busy: return {LogonResult::busy};
    case host::Logon::on_line: return {LogonResult::on_line_already};
    case host::Logon::denied:
    case host::Logon::no_account: return refused();
  }
  return refused();
}

long long throttled_seconds(const LogonAttempt& attempt) {
  // Rounds up, so 1001 ms gives 2; a wait of 0 still gives 1.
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
