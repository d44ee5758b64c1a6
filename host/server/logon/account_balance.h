// account_balance.h -- INTERNAL. What a user on line has to pay with: his
// credits and, in a day-based class, his subscription days.  The terminal
// menu and the web page show it, so that nobody learns his balance only
// when a change is refused for want of it.
#pragma once

#include <cstdint>
#include <string>

namespace host::server {

struct Balance {
  int32_t credits = 0;
  uint16_t days_left = 0;
  bool day_based = false;  // his class counts subscription days
};

// The balance of the user on line on CHANNEL.  REQUIRES: a user is on line there.
Balance balance_on(int channel);
// "You have 500 credits." or "You have 500 credits and 60 subscription days."
std::string describe(const Balance& balance);

}  // namespace host::server
