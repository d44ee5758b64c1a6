// account_balance.cpp -- a user's credits and days (see account_balance.h).
#include "host/server/logon/account_balance.h"

#include "host/api/host_services.h"
#include "host/base/requires.h"
#include "host/engine/host.h"

namespace host::server {

// Takes credits and days from the account of the user on a channel, and whether days count from
// his class record, and puts them into one sentence. A user with no class record counts as not day
// based.
Balance balance_on(int channel) {
  REQUIRES(channel_in_use(channel));
  const usracc& account = host::account_on(channel);
  const clsrec* cls = host::record_on(channel).class_ptr;
  return Balance{account.credits, account.days_left, cls != nullptr && (cls->flags & CLASS_DAY_BASED) != 0};
}

std::string describe(const Balance& balance) {
  std::string text = "You have " + std::to_string(balance.credits) + (balance.credits == 1 ? " credit" : " credits");
  // Days are named only when they count.
  if (balance.day_based) {
    text += " and " + std::to_string(balance.days_left) +
            (balance.days_left == 1 ? " subscription day" : " subscription days");
  }
  return text + ".";
}

}  // namespace host::server
