// signup_throttle_test.cpp -- sign-ups per address in a sliding window, on
// a clock the test moves, and a table of addresses that stays bounded.
#include "host/server/logon/signup_throttle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::server::SignupThrottle;
using namespace std::chrono_literals;

TEST(SignupThrottle, EachAddressHasItsShareInTheWindow) {
  SignupThrottle throttle(2, 1h);
  auto now = SignupThrottle::Clock::now();
  EXPECT_EQ(throttle.admit("10.0.0.1", now), 0ms);
  EXPECT_EQ(throttle.admit("10.0.0.1", now + 10min), 0ms);
  EXPECT_EQ(throttle.admit("10.0.0.1", now + 20min), 40min) << "until the first leaves the window";
  EXPECT_EQ(throttle.admit("10.0.0.2", now + 20min), 0ms) << "another address is not held up";
  EXPECT_EQ(throttle.admit("10.0.0.1", now + 1h), 0ms);
  EXPECT_EQ(throttle.admit("10.0.0.1", now + 1h), 10min) << "a refused try is not counted";
}

TEST(SignupThrottle, NoLimitAtZero) {
  SignupThrottle throttle(0, 1h);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(throttle.admit("10.0.0.1", SignupThrottle::Clock::now()), 0ms);
}

// A flood from fresh addresses keeps the table bounded and pushes out the
// addresses whose last sign-up is oldest, not one that has just signed up.
TEST(SignupThrottle, AFloodOfAddressesKeepsTheLatest) {
  SignupThrottle throttle(1, 1h);
  auto now = SignupThrottle::Clock::now();
  for (size_t i = 0; i < SignupThrottle::kAddresses; ++i) {
    ASSERT_EQ(throttle.admit("10.1." + std::to_string(i), now), 0ms);
    now += 1ms;
  }
  EXPECT_EQ(throttle.admit("10.1.9999", now), 0ms);
  EXPECT_GT(throttle.admit("10.1.9999", now), 0ms) << "the newcomer is counted";
  EXPECT_GT(throttle.admit("10.1." + std::to_string(SignupThrottle::kAddresses - 1), now), 0ms) << "the latest stays";
  EXPECT_EQ(throttle.admit("10.1.0", now), 0ms) << "the oldest made room";
}

}  // namespace
