// change_price.h -- INTERNAL. The price of an own-handle change as the
// handle changer's message file sets it (its options credit_charge and
// day_charge, with the board's overrides), for the web page's confirmation
// before a paid change.  Who pays what is still the handle changer's
// decision: credits first, days in a day-based class when credits fall short.
#pragma once

#include <string>

#include "host/base/status.h"

namespace host::server {

// The handle changer's compiled message file, copied into the data
// directory; its options hold the price of a change.
inline constexpr const char* kModuleMessageFile = "vidirero.mcv";

struct ChangePrice {
  int credits = 0;  // credit_charge
  int days = 0;     // day_charge, for users of a day-based class
};

// Reads the price into *PRICE, or an error when the message file cannot be read.
Status change_price(ChangePrice* price);
// "A handle change costs 100 credits." -- with "(or 7 subscription days when
// you are short of credits)" for a user of a day-based class -- or "A
// handle change is free."
std::string describe(const ChangePrice& price, bool day_based);

}  // namespace host::server
