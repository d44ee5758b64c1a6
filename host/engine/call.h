// call.h -- INTERNAL. One host call into the module.
//
// run_call makes a channel current, opens a transaction, runs the call,
// frees the channels whose hang-up the call asked for (writing their
// accounts back; a channel with statuses still queued is freed once they
// are delivered, see depart), and commits.  The call's events (texts, statuses, console
// entries, client answers) are held back until the commit has succeeded.
// A call whose transaction cannot be opened or committed is undone whole:
// the database is rolled back, the channel records the call reached and the
// status queue are put back as they were, its events are dropped, the
// failure is reported on the console, and the user is told (kNotSaved, or a
// rejected client request) that nothing was changed.
#pragma once

#include <functional>

#include "host/engine/events.h"

namespace host {

// What the user of a call that could not be saved is shown.
inline constexpr const char* kNotSaved =
    "\nThe board could not save your last action; nothing was changed.\n";

// Makes REPLACEMENT the events sink and returns the previous one.
Events* exchange_events(Events* replacement);

// Runs BODY as one host call on CHANNEL.  Returns BODY's result.
// REQUIRES: no other host call is running.
int run_call(int channel, const std::function<int()>& body);

// Writes CHANNEL's in-memory account back to the account file and frees the
// channel.  REQUIRES: a host call (transaction) is running.
void write_back_and_release(int channel);

// The user on CHANNEL leaves; RELOG: by a re-log (status 241).  With no
// status queued for the channel he is gone at once (account written back,
// channel freed, relog or hangup reported); otherwise he is leaving until
// the last one is delivered (departure.cpp).  A user already leaving, or a
// free channel: nothing.  REQUIRES: a host call is running.
void depart(int channel, bool relog);
// Ends the departure of CHANNEL's leaving user when no status is queued for
// it any more.  REQUIRES: a host call is running.
void settle_departure(int channel);

}  // namespace host
