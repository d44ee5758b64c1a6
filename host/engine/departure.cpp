// departure.cpp -- users leaving their channels: at once, or, while
// statuses are still queued for the channel, once they have been delivered.
//
// A user who hangs up, is disconnected or is re-logged (status 241) while
// statuses wait for his channel is marked leaving.  The statuses are then
// delivered to the module as usual, with his records in place, including the
// ones those deliveries queue; a further departure (another 241, a hang-up)
// does nothing more.  When the last one for the channel has been delivered,
// his account is written back and the channel freed, so work under way for
// him (mail forwarding) always finishes and a later user of the channel
// never receives a status queued for an earlier one.
#include "host/base/requires.h"
#include "host/channels/channels.h"
#include "host/engine/call.h"
#include "host/engine/host.h"

namespace host {
namespace {

// Writes CHANNEL's account back, frees it and reports how he left.
void gone(int channel, bool relog) {
  write_back_and_release(channel);
  if (relog) {
    report({.kind = Event::Kind::relog, .channel = channel});
  } else {
    report({.kind = Event::Kind::hangup, .channel = channel});
  }
}

}  // namespace

void depart(int channel, bool relog) {
  REQUIRES(call_running());
  channels::Channel& c = channels::at(channel);
  if (!c.in_use || c.leaving) return;
  if (!channels::has_statuses(channel)) return gone(channel, relog);
  channels::remember(channel);
  c.leaving = true;
  c.relog_when_gone = relog;
  c.hangup_pending = false;
}

void settle_departure(int channel) {
  REQUIRES(call_running());
  const channels::Channel& c = channels::at(channel);
  if (c.in_use && c.leaving && !channels::has_statuses(channel)) gone(channel, c.relog_when_gone);
}

void leave_now(int channel) {
  if (!channel_in_use(channel)) return;
  run_call(channel, Caller::user, [channel] {
    const bool relog = channels::at(channel).relog_when_gone;
    channels::drop_statuses(channel);
    gone(channel, relog);
    return 1;
  });
}

bool channel_leaving(int channel) { return channel_in_use(channel) && channels::at(channel).leaving; }

}  // namespace host
