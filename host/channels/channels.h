// channels.h -- INTERNAL. The host's channel table and current-channel state.
//
// A channel is a connection slot.  Each holds the channel record and the
// in-memory account record of the user logged on there.  The engine makes a
// channel current (usrnum, usrptr, usaptr) for every host call; hang-ups that
// the module asks for during a call are flagged here and carried out by the
// engine once the call has returned.
#pragma once

#include <deque>
#include <string_view>
#include <vector>

#include "host/api/host_services.h"

namespace host::channels {

struct Channel {
  user record{};                // flags, channel_state, substate, class_ptr
  usracc account{};             // the in-memory account of the user on line
  bool in_use = false;          // a user is logged on (or logging on)
  bool hangup_pending = false;  // free the channel when the call returns
  bool refuse_inject = false;   // injoth to this channel answers 0
  // The user has left (hang-up, disconnect, re-log) while statuses were
  // still queued for the channel: he stays, records in place, until they are
  // delivered; RELOG_WHEN_GONE: his departure was a re-log.
  bool leaving = false;
  bool relog_when_gone = false;
};

// Clears every channel and sets nterms to COUNT (1 to MAX_CHANNELS).
void reset(int count);
// REQUIRES: 0 <= channel < MAX_CHANNELS.
Channel& at(int channel);
bool valid(int channel);  // 0 <= channel < nterms

// Makes CHANNEL current: usrnum, usrptr, usaptr.
void make_current(int channel);

// Takes a user onto CHANNEL with ACCOUNT, of class CLS (channel_state
// CHANNEL_LOGGING_ON).
void occupy(int channel, const usracc& account, clsrec* cls);
// Frees CHANNEL: the account is cleared and channel_state set to
// CHANNEL_FREE; the channel record's flags are kept.
void release(int channel);

// Asks for CHANNEL to be freed once the current host call returns (sets
// its hangup_pending).
void request_hangup(int channel);
// Shows the current channel's user the output buffer followed by TEXT and
// hangs him up once the host call returns (byenow).
void say_goodbye(std::string_view text);
// The channels whose hang-up was asked for since the last take, oldest
// first; the list is emptied.  A channel freed meanwhile is still listed:
// the caller checks hangup_pending.
std::vector<int> take_hangup_requests();

// Snapshots for undoing a host call whose transaction failed
// (call_snapshots.cpp).  The module reaches channel records only through the
// current channel and the services that hand out other channels' records
// (usroff, uacoff, onsysn), and the host changes them through occupy,
// release and request_hangup; each of these remembers the channel, the
// first time in a call, as it was before it changed.
//
// Starts a call: forgets earlier snapshots and saves the status queue.
void begin_snapshots();
// Saves CHANNEL's records unless they were saved in this call already.
void remember(int channel);
// Puts every channel remembered in this call, and the status queue, back
// as they were when the call began.
void restore_snapshots();
// The channels remembered in this call whose user is on line and whose
// in-memory account differs from what it was when the call began (a user
// who logged on in the call counts as changed).
std::vector<int> changed_accounts();

// Status codes queued with btuinj, oldest first.
struct QueuedStatus {
  int channel;
  int code;
};
std::deque<QueuedStatus>& status_queue();
// Drops queued statuses of CHANNEL (its user has left).
void drop_statuses(int channel);
// Whether any status is queued for CHANNEL.
bool has_statuses(int channel);
// Whether status CODE is queued for CHANNEL.
bool has_status(int channel, int code);

}  // namespace host::channels
