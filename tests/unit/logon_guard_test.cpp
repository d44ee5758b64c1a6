// logon_guard_test.cpp -- the delays and lock-outs after failed logons, on
// a clock the test moves: per account whatever the address, per address
// whatever the account, their end, and what a success forgets.
#include "host/server/logon/logon_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::server::LogonGuard;
using host::server::LogonLimits;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

class LogonGuardTest : public ::testing::Test {
 protected:
  LogonGuardTest()
      : guard_(limits(), [this](std::string_view caption, std::string_view text) {
          audit_.push_back(std::string(caption) + ": " + std::string(text));
        }) {}

  static LogonLimits limits() {
    LogonLimits l;
    l.delay = 100ms;
    l.account_failures = 4;
    l.address_failures = 6;
    l.lockout = 10s;
    return l;
  }

  // Fails HANDLE from ADDRESS as soon as the guard lets it be tried.
  void fail_when_allowed(const std::string& handle, const std::string& address) {
    LogonGuard::Verdict v = guard_.check(handle, address, now_);
    ASSERT_FALSE(v.locked_out) << handle << " from " << address;
    now_ += v.wait;
    ASSERT_TRUE(guard_.check(handle, address, now_).allowed);
    guard_.failed(handle, address, now_);
  }

  LogonGuard::Clock::time_point now_ = LogonGuard::Clock::now();
  std::vector<std::string> audit_;
  LogonGuard guard_;
};

TEST_F(LogonGuardTest, DelayDoublesFromTheSecondFailure) {
  struct Step {
    milliseconds wait_after;
  };
  const Step steps[] = {{0ms}, {100ms}, {200ms}};
  for (const Step& step : steps) {
    fail_when_allowed("Sysop", "10.0.0.1");
    const LogonGuard::Verdict v = guard_.check("Sysop", "10.0.0.2", now_);
    EXPECT_EQ(v.allowed, step.wait_after == 0ms);
    EXPECT_EQ(v.wait, step.wait_after);
    EXPECT_FALSE(v.locked_out);
  }
}

TEST_F(LogonGuardTest, AccountLockedOutFromEveryAddressAndAnnounced) {
  const char* addresses[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"};
  for (const char* address : addresses) fail_when_allowed("Sysop", address);
  for (const char* handle : {"Sysop", "SYSOP", "sysop"}) {
    const LogonGuard::Verdict v = guard_.check(handle, "10.9.9.9", now_);
    EXPECT_FALSE(v.allowed) << handle;
    EXPECT_TRUE(v.locked_out) << handle;
    EXPECT_EQ(v.wait, 10s);
  }
  ASSERT_EQ(audit_.size(), 1u);
  EXPECT_EQ(audit_[0], "LOCKED OUT: account 'sysop' for 10 seconds after 4 failed logons");
  EXPECT_EQ(guard_.lockouts(now_).count("account 'sysop'"), 1u);
  // Another account from a fresh address is not held up.
  EXPECT_TRUE(guard_.check("Ann", "10.9.9.9", now_).allowed);
  // A success during the lock-out does not lift it; the lock-out ends.
  guard_.succeeded("Sysop", now_);
  EXPECT_FALSE(guard_.check("Sysop", "10.9.9.9", now_ + 9s).allowed);
  EXPECT_TRUE(guard_.check("Sysop", "10.9.9.9", now_ + 10s).allowed);
  EXPECT_TRUE(guard_.lockouts(now_ + 10s).empty());
}

TEST_F(LogonGuardTest, AddressLockedOutWhateverTheAccount) {
  for (int i = 0; i < 6; ++i) fail_when_allowed("user" + std::to_string(i), "10.0.0.7");
  const LogonGuard::Verdict v = guard_.check("Ann", "10.0.0.7", now_);
  EXPECT_FALSE(v.allowed);
  EXPECT_TRUE(v.locked_out);
  EXPECT_TRUE(guard_.check("Ann", "10.0.0.8", now_).allowed);
  ASSERT_FALSE(audit_.empty());
  EXPECT_EQ(audit_.back(), "LOCKED OUT: address 10.0.0.7 for 10 seconds after 6 failed logons");
}

TEST_F(LogonGuardTest, SuccessForgetsTheAccountsFailures) {
  fail_when_allowed("Ann", "10.0.0.1");
  fail_when_allowed("Ann", "10.0.0.2");
  guard_.succeeded("ann", now_);
  EXPECT_TRUE(guard_.check("Ann", "10.0.0.3", now_).allowed);
  // The second failure after the success is free again only for the account.
  guard_.failed("Ann", "10.0.0.3", now_);
  EXPECT_TRUE(guard_.check("Ann", "10.0.0.4", now_).allowed);
}

TEST_F(LogonGuardTest, OldFailuresAreForgottenAfterTheLockoutSpan) {
  for (int i = 0; i < 3; ++i) fail_when_allowed("Ben", "10.0.0.1");
  now_ += 10s;
  // Three old failures and one new: no lock-out, only the first failure's freedom.
  guard_.failed("Ben", "10.0.0.1", now_);
  EXPECT_TRUE(guard_.check("Ben", "10.0.0.1", now_).allowed);
  EXPECT_TRUE(audit_.empty());
}

}  // namespace

// Passwords are checked while the board goes on: guesses must not run side
// by side to beat the delay, but callers who have not failed (a storm of
// logons from one address) are never held up by each other's checks.
TEST_F(LogonGuardTest, ChecksInFlightHoldUpOnlyKeysThatHaveFailed) {
  struct Case {
    const char* what;
    bool failed_before;
    bool expect_allowed;
  };
  const Case cases[] = {
      {"no failure yet: parallel logons go ahead", false, true},
      {"a failure and a check in flight: the next attempt waits", true, false},
  };
  for (const Case& c : cases) {
    LogonGuard guard(limits(), [](std::string_view, std::string_view) {});
    if (c.failed_before) guard.failed("Sysop", "10.0.0.1", now_);
    guard.begin_check("Sysop", "10.0.0.1");
    const LogonGuard::Verdict v = guard.check("Sysop", "10.0.0.2", now_);
    EXPECT_EQ(v.allowed, c.expect_allowed) << c.what;
    EXPECT_FALSE(v.locked_out) << c.what;
    guard.end_check("Sysop", "10.0.0.1");
    EXPECT_TRUE(guard.check("Sysop", "10.0.0.2", now_).allowed) << c.what << ", once the check is back";
  }
}
