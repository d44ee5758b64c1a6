// call.cpp -- the transaction and clean-up around every host call.
#include "host/engine/call.h"

#include <cstdio>

#include "host/channels/channels.h"
#include "host/engine/host.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"

namespace host {
namespace {
bool in_call = false;

void finish_hangups() {
  for (int n = 0; n < nterms; ++n) {
    channels::Channel& c = channels::at(n);
    if (!c.hangup_pending) continue;
    if (c.in_use) {
      write_back_and_release(n);
      events().hangup(n);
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

int run_call(int channel, const std::function<int()>& body) {
  if (in_call) {
    std::fputs("host: nested host call refused\n", stderr);
    return 0;
  }
  in_call = true;
  Status begun = storage::begin();
  channels::make_current(channels::valid(channel) ? channel : 0);
  int result = body();
  finish_hangups();
  if (begun.ok()) {
    Status committed = storage::commit();
    if (!committed.ok()) {
      storage::rollback();
      shocst("HOST ERROR", "a call was rolled back: %s", committed.message().c_str());
    }
  } else {
    shocst("HOST ERROR", "cannot begin a transaction: %s", begun.message().c_str());
  }
  in_call = false;
  return result;
}

}  // namespace host
