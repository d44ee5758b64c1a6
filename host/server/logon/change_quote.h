// change_quote.h -- INTERNAL. What an own change of handle costs the user on
// a channel and what he pays it with: the one place the terminal and the
// web page learn the price, whether he can pay, and what a change took.
//
// The handle changer decides and takes the charge; this only tells its
// decision ahead, by its rule, with the values it runs on (the numbers and
// keys it was handed from its message file at its start, so an edit of
// the file shows here only when the changer takes it up):
//   - a holder of its privileged_key changes for free;
//   - so does everyone when both credit_charge and day_charge are 0;
//   - otherwise he pays credit_charge credits when he has MORE credits
//     than that (credits are tried first), else, in a day-based class,
//     day_charge days when he has more days left than that;
//   - otherwise he cannot pay.
// "Exactly the price" is not enough, as the changer decides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host::server {

// The handle changer's compiled message file, copied into the data
// directory; it holds the changer's options and texts.
inline constexpr const char* kModuleMessageFile = "vidirero.mcv";

// What a user on line has to pay with.
struct Balance {
  int32_t credits = 0;
  uint16_t days_left = 0;
  bool day_based = false;  // his class counts subscription days
};

enum class Payment { free, credits, days, cannot_pay };

struct ChangeQuote {
  Balance balance;
  long long credit_charge = 0;  // the changer's price in credits ...
  long long day_charge = 0;     // ... and in days, for day-based classes
  Payment payment = Payment::cannot_pay;
  long long charge = 0;  // credits or days taken (Payment::credits, days)
  long long left = 0;    // credits or days left after it
};

// The balance of the user on line on CHANNEL.  REQUIRES: a user is on line there.
Balance balance_on(int channel);
// What an own change costs the user on line on CHANNEL now; none while the
// handle changer has not read its price (it is not started).
// REQUIRES: a user is on line there; no host call need be running.
std::optional<ChangeQuote> quote_own_change(int channel);

// "You have 500 credits." or "You have 500 credits and 60 subscription days."
std::string balance_text(const Balance& balance);
// Before he chooses a handle: "A handle change costs you 100 credits; 400
// credits will be left.", "A handle change is free for you.", or why he
// cannot pay ("You cannot pay for a handle change: it takes more than 100
// credits, and you have 100.").
std::string price_text(const ChangeQuote& quote);
// At the confirmation: "This change costs 100 credits. 400 credits will be
// left." or "This change is free."
std::string payment_text(const ChangeQuote& quote);
// After a change: what was taken, from BEFORE to AFTER: "100 credits were
// charged; 400 credits are left." or "Nothing was charged."
std::string charged_text(const Balance& before, const Balance& after);

}  // namespace host::server
