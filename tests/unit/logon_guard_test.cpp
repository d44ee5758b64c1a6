// logon_guard_test.cpp -- the delays and lock-outs of logon attempts, on a
// clock the test moves: lock-outs bound to the unknown caller and the
// address (never to a caller known for the account), attempts counted
// before their check, records a flood cannot free, and the console's unlock.
#include "host/server/logon/logon_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::server::LogonGuard;
using host::server::LogonLimits;
using host::server::LogonSource;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

LogonSource web(const std::string& address, const std::string& device = "") { return {address, device, false}; }
LogonSource terminal(const std::string& address) { return {address, "", true}; }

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
    l.unknown_records = 8;
    return l;
  }

  LogonGuard::Verdict admit(const std::string& handle, const LogonSource& source, bool exists = true) {
    return guard_.admit(handle, exists, source, now_);
  }

  // One attempt of SOURCE at HANDLE as soon as the guard lets it be made,
  // settled as SUCCEEDED.
  void try_when_allowed(const std::string& handle, const LogonSource& source, bool succeeded, bool exists = true) {
    LogonGuard::Verdict v = admit(handle, source, exists);
    ASSERT_FALSE(v.locked_out) << handle << " from " << source.address;
    if (!v.allowed) {
      now_ += v.wait;
      v = admit(handle, source, exists);
    }
    ASSERT_TRUE(v.allowed) << handle << " from " << source.address;
    guard_.settle(v.ticket, succeeded, now_);
  }
  void fail_when_allowed(const std::string& handle, const LogonSource& source, bool exists = true) {
    try_when_allowed(handle, source, false, exists);
  }
  // HANDLE logs on from SOURCE, which is known for it from then on.
  void log_on(const std::string& handle, const LogonSource& source) {
    try_when_allowed(handle, source, true);
    guard_.remember(handle, source);
  }

  LogonGuard::Clock::time_point now_ = LogonGuard::Clock::now();
  std::vector<std::string> audit_;
  LogonGuard guard_;
};

TEST_F(LogonGuardTest, DelayDoublesFromTheSecondFailure) {
  const milliseconds waits[] = {0ms, 100ms, 200ms};
  for (const milliseconds wait : waits) {
    fail_when_allowed("Sysop", web("10.0.0.1"));
    const LogonGuard::Verdict v = admit("Sysop", web("10.0.0.2"));
    EXPECT_EQ(v.allowed, wait == 0ms);
    EXPECT_EQ(v.wait, wait);
    EXPECT_FALSE(v.locked_out);
    if (v.allowed) guard_.settle(v.ticket, true, now_);
  }
}

// An attacker guessing from many addresses locks out strangers to the
// account, not its user on a browser or at an address he logged on from.
TEST_F(LogonGuardTest, AccountLockOutBindsOnlyUnknownCallers) {
  log_on("Sysop", web("10.1.1.1", "device-of-the-sysop"));
  log_on("Sysop", terminal("10.1.1.2"));
  for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}) fail_when_allowed("Sysop", web(address));
  ASSERT_EQ(audit_.size(), 1u);
  EXPECT_EQ(audit_[0], "LOCKED OUT: account 'sysop' for 10 seconds after 4 failed logons");
  EXPECT_EQ(guard_.lockouts(now_).count("account 'sysop'"), 1u);
  struct Case {
    const char* what;
    std::string handle;
    LogonSource source;
    bool allowed;
  };
  const Case cases[] = {
      {"a stranger, any case", "SYSOP", web("10.9.9.9"), false},
      {"his browser, from anywhere", "sysop", web("10.9.9.9", "device-of-the-sysop"), true},
      {"another browser", "Sysop", web("10.1.1.1", "device-of-someone"), false},
      {"his terminal address", "Sysop", terminal("10.1.1.2"), true},
      {"a browser at his terminal address", "Sysop", web("10.1.1.2"), false},
      {"another account from the attacker's address", "Ann", web("10.0.0.1"), true},
  };
  for (const Case& c : cases) {
    const LogonGuard::Verdict v = admit(c.handle, c.source);
    EXPECT_EQ(v.allowed, c.allowed) << c.what;
    EXPECT_EQ(v.locked_out, !c.allowed) << c.what;
    if (v.allowed) guard_.settle(v.ticket, true, now_);
  }
  now_ += 10s;
  EXPECT_TRUE(guard_.lockouts(now_).empty());
  EXPECT_TRUE(admit("Sysop", web("10.9.9.9")).allowed);
}

// Behind one NAT: an attacker's failures lock the address, but not the users
// who logged on from it before; the known caller has a limit of his own.
TEST_F(LogonGuardTest, AddressLockOutSparesCallersKnownThere) {
  log_on("Ann", terminal("10.0.0.7"));
  for (int i = 0; i < 6; ++i) fail_when_allowed("user" + std::to_string(i), terminal("10.0.0.7"), false);
  ASSERT_FALSE(audit_.empty());
  EXPECT_EQ(audit_.back(), "LOCKED OUT: address 10.0.0.7 for 10 seconds after 6 failed logons");
  EXPECT_TRUE(admit("Ben", terminal("10.0.0.7")).locked_out);
  EXPECT_TRUE(admit("Ben", terminal("10.0.0.8")).allowed);
  for (int i = 0; i < 4; ++i) fail_when_allowed("Ann", terminal("10.0.0.7"));
  EXPECT_EQ(audit_.back(), "LOCKED OUT: account 'ann' from 10.0.0.7 for 10 seconds after 4 failed logons");
  EXPECT_TRUE(admit("Ann", terminal("10.0.0.7")).locked_out);
}

// However many guesses arrive at once, no more are checked than the limit;
// a success gives its place back.
TEST_F(LogonGuardTest, AttemptsCountBeforeTheirCheck) {
  struct Case {
    const char* what;
    bool many_addresses;  // else one address
    bool many_accounts;   // else one account
    int admitted;
  };
  const Case cases[] = {
      {"one account from many addresses", true, false, 4},
      {"one account from one address", false, false, 4},
      {"many accounts from one address", false, true, 6},
  };
  for (const Case& c : cases) {
    LogonGuard guard(limits(), [](std::string_view, std::string_view) {});
    std::vector<LogonGuard::Ticket> tickets;
    for (int i = 0; i < 64; ++i) {
      const std::string handle = c.many_accounts ? "user" + std::to_string(i) : "Sysop";
      const std::string address = c.many_addresses ? "10.0.0." + std::to_string(i) : "10.0.0.1";
      LogonGuard::Verdict v = guard.admit(handle, true, web(address), now_);
      EXPECT_FALSE(v.locked_out) << c.what;
      if (v.allowed) tickets.push_back(v.ticket);
    }
    ASSERT_EQ(static_cast<int>(tickets.size()), c.admitted) << c.what;
    guard.settle(tickets.back(), true, now_);
    tickets.pop_back();
    const std::string next = c.many_accounts ? "user99" : "Sysop";
    LogonGuard::Verdict v = guard.admit(next, true, web(c.many_addresses ? "10.0.1.1" : "10.0.0.1"), now_);
    EXPECT_TRUE(v.allowed) << c.what;
    tickets.push_back(v.ticket);
    for (const LogonGuard::Ticket& ticket : tickets) guard.settle(ticket, false, now_);
    EXPECT_TRUE(guard.admit(next, true, web(c.many_addresses ? "10.0.1.2" : "10.0.0.1"), now_).locked_out) << c.what;
  }
}

TEST_F(LogonGuardTest, SuccessForgetsOnlyAKnownCallersFailures) {
  log_on("Ann", terminal("10.0.0.1"));
  fail_when_allowed("Ann", terminal("10.0.0.1"));
  fail_when_allowed("Ann", terminal("10.0.0.1"));
  try_when_allowed("Ann", terminal("10.0.0.1"), true);
  // His count starts again: a slip costs nothing.
  fail_when_allowed("Ann", terminal("10.0.0.1"));
  EXPECT_TRUE(admit("Ann", terminal("10.0.0.1")).allowed);
  // An unknown caller's success does not wipe what others failed.
  fail_when_allowed("Ben", web("10.0.0.2"));
  fail_when_allowed("Ben", web("10.0.0.3"));
  fail_when_allowed("Ben", web("10.0.0.4"));
  try_when_allowed("Ben", web("10.0.0.5"), true);
  fail_when_allowed("Ben", web("10.0.0.6"));
  EXPECT_TRUE(admit("Ben", web("10.0.0.6")).locked_out);
}

TEST_F(LogonGuardTest, OldFailuresAreForgottenAfterTheLockoutSpan) {
  for (int i = 0; i < 3; ++i) fail_when_allowed("Ben", web("10.0.0.1"));
  now_ += 10s;
  // Three old failures and one new: no lock-out, only the first failure's freedom.
  fail_when_allowed("Ben", web("10.0.0.1"));
  EXPECT_TRUE(admit("Ben", web("10.0.0.1")).allowed);
  EXPECT_TRUE(audit_.empty());
}

// One-off failures from fresh addresses, at handles with no account, fill
// the bounded records many times over: the account's count and lock-out and
// a locked-out address stay.
TEST_F(LogonGuardTest, AFloodFreesNoCountAndNoLockOut) {
  for (int i = 0; i < 6; ++i) fail_when_allowed("nobody" + std::to_string(i), web("10.0.0.7"), false);
  fail_when_allowed("Sysop", web("10.0.1.1"));
  fail_when_allowed("Sysop", web("10.0.1.2"));
  for (int i = 0; i < 100; ++i) {
    const std::string n = std::to_string(i);
    fail_when_allowed("stranger" + n, web("10.2.0." + n), false);
  }
  EXPECT_TRUE(admit("Ann", web("10.0.0.7")).locked_out) << "the address stays locked out";
  now_ += 1s;
  fail_when_allowed("Sysop", web("10.0.1.3"));
  fail_when_allowed("Sysop", web("10.0.1.4"));
  EXPECT_TRUE(admit("Sysop", web("10.0.1.5")).locked_out) << "the account's failures were all counted";
}

TEST_F(LogonGuardTest, UnlockLiftsAnAccountOrAnAddressAtOnce) {
  log_on("Sysop", terminal("10.1.1.1"));
  for (int i = 0; i < 4; ++i) fail_when_allowed("Sysop", web("10.0.0." + std::to_string(i)));
  for (int i = 0; i < 4; ++i) fail_when_allowed("Sysop", terminal("10.1.1.1"));
  for (int i = 0; i < 6; ++i) fail_when_allowed("x" + std::to_string(i), web("10.0.0.9"), false);
  ASSERT_EQ(guard_.lockouts(now_).size(), 3u);
  EXPECT_TRUE(guard_.unlock("Nobody", now_).empty());
  EXPECT_EQ(guard_.unlock("SYSOP", now_),
            (std::vector<std::string>{"account 'sysop'", "account 'sysop' from 10.1.1.1"}));
  EXPECT_TRUE(admit("Sysop", web("10.0.0.1")).allowed);
  EXPECT_TRUE(admit("Ann", web("10.0.0.9")).locked_out);
  EXPECT_EQ(guard_.unlock("10.0.0.9", now_), (std::vector<std::string>{"address 10.0.0.9"}));
  EXPECT_TRUE(admit("Ann", web("10.0.0.9")).allowed);
  EXPECT_TRUE(guard_.lockouts(now_).empty());
}

TEST_F(LogonGuardTest, AnAccountRemembersItsLatestDevicesOnly) {
  for (size_t i = 0; i <= LogonGuard::kKnownPerAccount; ++i)
    log_on("Ann", web("10.0.0.1", "device" + std::to_string(i)));
  for (int i = 0; i < 4; ++i) fail_when_allowed("Ann", web("10.0.0." + std::to_string(i + 2)));
  EXPECT_TRUE(admit("Ann", web("10.0.0.1", "device0")).locked_out) << "the oldest device is forgotten";
  EXPECT_TRUE(admit("Ann", web("10.0.0.1", "device1")).allowed);
}

}  // namespace
