// call.cpp -- the transaction and clean-up around every host call.
#include "host/engine/call.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/base/requires.h"
#include "host/channels/channels.h"
#include "host/engine/host.h"
#include "host/engine/withheld_events.h"
#include "host/engine/write_back.h"
#include "host/services/change_log.h"
#include "host/services/console.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"

namespace host {
namespace {
bool in_call = false;
// Outcome of the latest call, for last_call_saved(); set true as a call begins and corrected once
// the commit is known.
bool last_saved = true;
// The events of the running call, kept between calls for their buffers.
WithheldEvents withheld;

// Runs inside the call's transaction, so a departing user's write-back commits or is undone
// together with the call that asked for it.
void finish_hangups() {
  for (int n : channels::take_hangup_requests()) {
    channels::Channel& c = channels::at(n);
    // The flag may have been cleared since the request, as depart does when it marks a user
    // leaving.
    if (!c.hangup_pending) continue;
    if (c.in_use) {
      depart(n, false);
    } else {
      c.hangup_pending = false;
    }
  }
}

// Tells the sysop, and whom the call was for, that the call was undone.
void report_not_saved(int channel, Caller caller, bool answered, const std::string& why) {
  // Channel 0 is current for such a call, but its user had no part in it and must not be told.
  if (caller == Caller::nobody) {
    const std::string entry = "a call of the board itself was undone: " + why;
    services::console_entry("HOST ERROR", entry);
    std::fprintf(stderr, "host: %s\n", entry.c_str());
    return;
  }
  services::console_entry("HOST ERROR", "a call on channel " + std::to_string(channel) + " was undone: " + why);
  if (caller == Caller::client || answered) {
    report({.kind = Event::Kind::answer, .channel = channel, .answer = Answer::reject});
  } else {
    report({.kind = Event::Kind::out, .channel = channel, .text = kNotSaved});
  }
}
}  // namespace

void write_back_and_release(int channel) {
  REQUIRES(in_call);
  Status s = write_back(channel);
  // A failed write-back is only logged here; the channel is released all the same.
  if (!s.ok()) shocst("HOST ERROR", "cannot write back account: %s", s.message().c_str());
  channels::release(channel);
}

bool last_call_saved() { return last_saved; }

bool call_running() { return in_call; }

CallOutcome run_call(int channel, Caller caller, const std::function<int()>& body) {
  if (in_call) {
    // A broken contract, not a failure to report: the running call's
    // transaction, events and snapshots would be mixed with this one's.
    std::fputs("host: a host call was started inside another host call\n", stderr);
    std::abort();
  }
  // With Caller::user, channel 5 stays 5; with Caller::nobody, or an invalid number, channel 0
  // becomes current.
  const int current = caller != Caller::nobody && channels::valid(channel) ? channel : 0;
  // Stays false when the transaction could not be opened. The body then never ran, so there is no
  // sink to swap back and no snapshot to restore.
  bool begun = false;
  EventSink* target = nullptr;
  CallOutcome outcome;
  const Status committed = storage::run_in_transaction([&] {
    begun = true;
    last_saved = true;
    in_call = true;
    hold_commit_actions();
    withheld.drop();
    target = exchange_event_sink(&withheld);
    channels::begin_snapshots();
    channels::make_current(current);
    outcome.result = body();
    // Hang-ups come before journaling, so users freed here are written to the account file and
    // only those still on line are left to journal.
    finish_hangups();
    return journal_changed_accounts();
  });
  if (!begun) {
    last_saved = false;
    report_not_saved(current, caller, false, committed.message());
    return {};
  }
  // The real sink must be back before anything below reports, or the failure notice would land
  // among the withheld events.
  exchange_event_sink(target);
  in_call = false;
  // Taken on both paths, but run only after a commit; an undone call's actions are discarded with
  // this vector.
  const std::vector<std::function<void()>> actions = take_commit_actions();
  last_saved = committed.ok();
  if (committed.ok()) {
    outcome.saved = true;
    for (const auto& action : actions) action();
    if (target != nullptr) {
      withheld.release_to(*target);
    } else {
      withheld.drop();
    }
    services::write_change_log();
  } else {
    channels::restore_snapshots();
    // Read before drop() empties the events: a dropped client answer has to be replaced by a
    // rejection.
    const bool answered = withheld.answered();
    withheld.drop();
    report_not_saved(current, caller, answered, committed.message());
  }
  return outcome;
}

}  // namespace host
