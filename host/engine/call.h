// call.h -- INTERNAL. One host call into the module.
//
// run_call makes a channel current, opens a transaction, runs the call,
// frees the channels whose hang-up the call asked for (writing their
// accounts back; a channel with statuses still queued is freed once they
// are delivered, see depart), stores the changed in-memory accounts of
// users still on line in the write-back journal (write_back.h), and
// commits.  Everything the call does
// outside the database is held until the commit or put back when the call
// is undone:
// its events (texts, statuses, console entries, client answers) are held
// back and its console-log lines written only once the commit has
// succeeded (after_commit); the channel records the call reached, the
// status queue (with the status being delivered) and the data-file handles
// are put back as they were.
//
// A call is undone whole when a statement of it fails (storage/database.h),
// or its transaction cannot be opened or committed: the database is rolled
// back, the state above restored, its events dropped, and the failure is
// reported on the console.  Whom the call was made for is told that nothing
// was changed: the user on its channel (kNotSaved), a client by a rejected
// request; a call made for nobody (start-up, shutdown, deletion, purge)
// tells no channel, only the console and standard error.
#pragma once

#include <functional>

#include "host/base/after_commit.h"
#include "host/base/event.h"

namespace host {

// What the user of a call that could not be saved is shown.
inline constexpr const char* kNotSaved = "\nThe board could not save your last action; nothing was changed.\n";

// Whom a host call is made for.
enum class Caller {
  user,    // the user on the call's channel
  client,  // a client request of the user on the call's channel
  nobody,  // the board itself: channel 0 is current, nobody is told
};

struct CallOutcome {
  int result = 0;      // BODY's result; meaningful only when saved
  bool saved = false;  // the call committed; false: it was undone whole
};

// Whether a host call is running (run_call's body, and what it calls).
bool call_running();

// Runs BODY as one host call on CHANNEL (0 for Caller::nobody) for CALLER.
// REQUIRES: no other host call is running; a call started inside another
// stops the program (after saying so on standard error).
CallOutcome run_call(int channel, Caller caller, const std::function<int()>& body);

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
