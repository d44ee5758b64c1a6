// call.cpp -- the transaction and clean-up around every host call.
#include "host/engine/call.h"

#include <cstdio>
#include <string>

#include "host/channels/channels.h"
#include "host/engine/host.h"
#include "host/engine/withheld_events.h"
#include "host/services/users.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"

namespace host {
namespace {
bool in_call = false;

void finish_hangups() {
  for (int n : channels::take_hangup_requests()) {
    channels::Channel& c = channels::at(n);
    if (!c.hangup_pending) continue;
    if (c.in_use) {
      depart(n, false);
    } else {
      c.hangup_pending = false;
    }
  }
}
}  // namespace

void write_back_and_release(int channel) {
  channels::Channel& c = channels::at(channel);
  if (c.in_use && c.account.handle[0] != '\0') {
    Status s = storage::write_account(c.account);
    if (!s.ok()) shocst("HOST ERROR", "cannot write back account: %s", s.message().c_str());
  }
  channels::release(channel);
}

namespace {
// Tells the user of CHANNEL, and the sysop, that the call was undone.
void report_not_saved(Events& target, int channel, bool client_request, const std::string& why) {
  target.console("HOST ERROR", "a call on channel " + std::to_string(channel) + " was undone: " + why);
  if (client_request) {
    target.reply_reject(channel);
  } else {
    target.out(channel, kNotSaved);
  }
}
}  // namespace

int run_call(int channel, const std::function<int()>& body) {
  if (in_call) {
    std::fputs("host: nested host call refused\n", stderr);
    return 0;
  }
  const int current = channels::valid(channel) ? channel : 0;
  services::forget_key_answers();
  Status begun = storage::begin();
  if (!begun.ok()) {
    report_not_saved(events(), current, false, begun.message());
    return 0;
  }
  in_call = true;
  WithheldEvents withheld;
  Events* target = exchange_events(&withheld);
  channels::begin_snapshots();
  channels::make_current(current);
  int result = body();
  finish_hangups();
  Status committed = storage::commit();
  exchange_events(target);
  if (committed.ok()) {
    withheld.release_to(*target);
  } else {
    storage::rollback();
    channels::restore_snapshots();
    const bool client_request = withheld.answered();
    withheld.drop();
    report_not_saved(*target, current, client_request, committed.message());
  }
  in_call = false;
  return result;
}

}  // namespace host
