// change_quote.cpp -- the price of an own change and who pays what (see
// change_quote.h).
#include "host/server/logon/change_quote.h"

#include "host/api/host_services.h"
#include "host/base/requires.h"
#include "host/engine/host.h"
#include "host/messages/catalogue.h"
#include "host/services/classes.h"
#include "host/storage/accounts.h"

namespace host::server {
namespace {

// Works out ahead how an own handle change would be paid for, and words the result.
// quote_own_change joins the user's balance with the prices the changer runs on, picks one way to
// pay, and fills in the charge and what is left. price_text and payment_text only read that
// finished quote, while charged_text needs no quote: it compares a balance taken before the change
// with one taken after.
std::string credits_text(long long n) { return std::to_string(n) + (n == 1 ? " credit" : " credits"); }
std::string days_text(long long n) { return std::to_string(n) + (n == 1 ? " subscription day" : " subscription days"); }
// Any payment but days is worded as credits, so this suits only quotes where something is paid.
std::string amount_text(Payment payment, long long n) {
  return payment == Payment::days ? days_text(n) : credits_text(n);
}

// Whether the user on CHANNEL holds the changer's privileged_key (which,
// empty, nobody holds), himself or through his class.
bool privileged(int channel) {
  // A key that was not handed out counts like an empty one: nobody is privileged.
  const std::optional<std::string> key = messages::string_handed_out(kModuleMessageFile, "privileged_key");
  if (!key || key->empty()) return false;
  return storage::holds_key(host::handle_on(channel), *key) ||
         services::class_holds_key(host::record_on(channel).class_ptr, *key);
}

}  // namespace

Balance balance_on(int channel) {
  REQUIRES(channel_in_use(channel));
  const usracc& account = host::account_on(channel);
  const clsrec* cls = host::record_on(channel).class_ptr;
  // Without a class record the user is not day based, so his days are never tried as payment.
  return Balance{account.credits, account.days_left, cls != nullptr && (cls->flags & CLASS_DAY_BASED) != 0};
}

std::optional<ChangeQuote> quote_own_change(int channel) {
  const auto credit_charge = messages::number_handed_out(kModuleMessageFile, "credit_charge");
  const auto day_charge = messages::number_handed_out(kModuleMessageFile, "day_charge");
  // Both prices must be known, even for a user who would pay only one of them.
  if (!credit_charge || !day_charge) return std::nullopt;
  ChangeQuote quote{balance_on(channel), *credit_charge, *day_charge};
  const Balance& b = quote.balance;
  // Tested before the balance, so a key holder with no credits still changes for free.
  if (privileged(channel) || (quote.credit_charge == 0 && quote.day_charge == 0)) {
    quote.payment = Payment::free;
  } else if (b.credits > quote.credit_charge) {
    // Strictly more is needed: at a price of 100, a user with 101 credits pays and keeps 1, while
    // one with exactly 100 falls through to the days.
    quote.payment = Payment::credits;
    quote.charge = quote.credit_charge;
    quote.left = b.credits - quote.credit_charge;
  } else if (b.day_based && b.days_left > quote.day_charge) {
    // Reached only when the credits fall short. At 7 days, a user with 8 left pays and keeps 1.
    quote.payment = Payment::days;
    quote.charge = quote.day_charge;
    quote.left = b.days_left - quote.day_charge;
  } else {
    // Charge and left stay 0 here; price_text words this case from the two prices and the balance
    // instead.
    quote.payment = Payment::cannot_pay;
  }
  return quote;
}

std::string balance_text(const Balance& balance) {
  std::string text = "You have " + credits_text(balance.credits);
  if (balance.day_based) text += " and " + days_text(balance.days_left);
  return text + ".";
}

std::string price_text(const ChangeQuote& quote) {
  switch (quote.payment) {
    case Payment::free: return "A handle change is free for you.";
    case Payment::credits:
    case Payment::days:
      return "A handle change costs you " + amount_text(quote.payment, quote.charge) + "; " +
             amount_text(quote.payment, quote.left) + " will be left.";
    case Payment::cannot_pay: break;
  }
  // Only cannot_pay gets here. With a price of 100 and 7, a day-based user with 100 credits and 3
  // days reads "it takes more than 100 credits, or more than 7 subscription days, and you have 100
  // and 3."
  std::string text = "You cannot pay for a handle change: it takes more than " + credits_text(quote.credit_charge);
  if (quote.balance.day_based) text += ", or more than " + days_text(quote.day_charge);
  text += ", and you have " + std::to_string(quote.balance.credits);
  if (quote.balance.day_based) text += " and " + std::to_string(quote.balance.days_left);
  return text + ".";
}

std::string payment_text(const ChangeQuote& quote) {
  if (quote.payment == Payment::free) return "This change is free.";
  // Here the reason he cannot pay stands in for a price.
  if (quote.payment == Payment::cannot_pay) return price_text(quote);
  return "This change costs " + amount_text(quote.payment, quote.charge) + ". " +
         amount_text(quote.payment, quote.left) + " will be left.";
}

std::string charged_text(const Balance& before, const Balance& after) {
  // Credits are compared first and days only if no credits went, so one kind of charge is named.
  // From 500 to 400 this gives "100 credits were charged; 400 credits left."
  if (after.credits < before.credits) {
    return credits_text(before.credits - after.credits) + (before.credits - after.credits == 1 ? " was" : " were") +
           " charged; " + credits_text(after.credits) + " left.";
  }
  if (after.days_left < before.days_left) {
    const long long taken = before.days_left - after.days_left;
    return days_text(taken) + (taken == 1 ? " was" : " were") + " charged; " + days_text(after.days_left) + " left.";
  }
  // Also the answer when a balance has grown in the meantime.
  return "Nothing was charged.";
}

}  // namespace host::server
