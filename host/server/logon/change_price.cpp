// change_price.cpp -- the handle changer's price options (see change_price.h).
#include "host/server/logon/change_price.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "host/messages/catalogue.h"

namespace host::server {
namespace {

// Reads the two price options as text from the message file, makes each a number within its range,
// and words the price for the user.
constexpr int kCreditChargeOption = 10;  // 0 to 30000 credits
constexpr int kDayChargeOption = 11;     // 0 to 999 days

Status number_option(int number, int high, int* out) {
  std::string value;
  Status s = messages::option_value(kModuleMessageFile, number, &value);
  if (!s.ok()) return s;
  int parsed = 0;
  // Parsing stops at the first character that is no digit, and PARSED stays 0 when no number
  // starts the text: "250x" gives 250, "x" gives 0.
  std::from_chars(value.data(), value.data() + value.size(), parsed);
  *out = std::clamp(parsed, 0, high);  // as numopt hands it to the module
  return Status::Ok();
}

}  // namespace

Status change_price(ChangePrice* price) {
  Status s = number_option(kCreditChargeOption, 30000, &price->credits);
  // Read only if the credits were; when this one fails, PRICE already holds the new credits.
  if (s.ok()) s = number_option(kDayChargeOption, 999, &price->days);
  return s;
}

std::string describe(const ChangePrice& price, bool day_based) {
  if (price.credits == 0 && price.days == 0) return "A handle change is free.";
  std::string text =
      "A handle change costs " + std::to_string(price.credits) + (price.credits == 1 ? " credit" : " credits");
  // The days are offered only to a user whose class counts them, and only when they have a price.
  if (day_based && price.days > 0) {
    text += " (or " + std::to_string(price.days) + (price.days == 1 ? " subscription day" : " subscription days") +
            " when you are short of credits)";
  }
  return text + ".";
}

}  // namespace host::server
