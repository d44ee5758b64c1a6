// channels.cpp -- the channel table and the current-channel variables that
// host_services.h exports to the module.
#include "host/channels/channels.h"

#include <algorithm>
#include <cstring>

#include "host/base/requires.h"

// Holds the channel table, the queued statuses and the hang-up requests, with global pointers that
// lead straight into the table. Code that writes through those pointers changes the table itself,
// so the functions that hand out or alter a record call remember first; a snapshot taken after the
// change could not undo it. The pointers are null until reset or a first make_current sets them.
int usrnum = 0;
struct user* usrptr = nullptr;
struct usracc* usaptr = nullptr;
int othusn = 0;
struct user* othusp = nullptr;
struct usracc* othuap = nullptr;
int nterms = 0;

namespace host::channels {
namespace {
Channel table[MAX_CHANNELS];
std::deque<QueuedStatus> queue;
std::vector<int> hangup_requests;  // channels to free when the call returns
}  // namespace

void reset(int count) {
  for (Channel& c : table) c = Channel{};
  queue.clear();
  hangup_requests.clear();
  // A count of 0 or less becomes 1, so channel 0, made current next, is a valid one.
  nterms = std::clamp(count, 1, static_cast<int>(MAX_CHANNELS));
  make_current(0);
  othusn = 0;
  // Copies what make_current has just set, so it has to follow that call.
  othusp = usrptr;
  othuap = usaptr;
}

Channel& at(int channel) {
  REQUIRES(channel >= 0 && channel < MAX_CHANNELS);
  return table[channel];
}

// Narrower than the range at accepts, which runs to MAX_CHANNELS whatever nterms is.
bool valid(int channel) { return channel >= 0 && channel < nterms; }

void make_current(int channel) {
  remember(channel);
  usrnum = channel;
  usrptr = &table[channel].record;
  usaptr = &table[channel].account;
}

void occupy(int channel, const usracc& account, clsrec* cls) {
  remember(channel);
  Channel& c = table[channel];
  c.account = account;
  c.in_use = true;
  c.hangup_pending = false;
  c.leaving = false;
  c.relog_when_gone = false;
  c.record.channel_state = CHANNEL_LOGGING_ON;
  c.record.substate = 0;
  c.record.class_ptr = cls;
}

void release(int channel) {
  remember(channel);
  Channel& c = table[channel];
  std::memset(&c.account, 0, sizeof c.account);
  c.in_use = false;
  c.hangup_pending = false;
  c.leaving = false;
  c.relog_when_gone = false;
  c.record.channel_state = CHANNEL_FREE;
  c.record.substate = 0;
  // Statuses left in the queue would otherwise reach the next user of this channel.
  drop_statuses(channel);
}

void request_hangup(int channel) {
  remember(channel);
  Channel& c = table[channel];
  // Keeps a channel asked for twice from being listed twice.
  if (c.hangup_pending) return;
  c.hangup_pending = true;
  hangup_requests.push_back(channel);
}

std::vector<int> take_hangup_requests() {
  std::vector<int> taken;
  // The swap empties the list at once, so requests made while the caller works through the taken
  // ones start a new list.
  taken.swap(hangup_requests);
  return taken;
}

std::deque<QueuedStatus>& status_queue() { return queue; }

void drop_statuses(int channel) {
  std::erase_if(queue, [channel](const QueuedStatus& s) { return s.channel == channel; });
}

bool has_statuses(int channel) {
  return std::ranges::any_of(queue, [channel](const QueuedStatus& s) { return s.channel == channel; });
}

bool has_status(int channel, int code) {
  return std::ranges::any_of(queue,
                             [channel, code](const QueuedStatus& s) { return s.channel == channel && s.code == code; });
}

}  // namespace host::channels

struct user* usroff(int channel) {
  // An out-of-range number yields a real record, not null: -1 gives channel 0, too large a number
  // the last channel.
  const int n = std::clamp(channel, 0, MAX_CHANNELS - 1);
  host::channels::remember(n);
  return &host::channels::at(n).record;
}

struct usracc* uacoff(int channel) {
  const int n = std::clamp(channel, 0, MAX_CHANNELS - 1);
  host::channels::remember(n);
  return &host::channels::at(n).account;
}

int onsysn(const char* handle, int /*any_state*/) {
  // The lowest matching channel wins; without a match the othusn group keeps its earlier values,
  // so the result must be tested first.
  for (int n = 0; n < nterms; ++n) {
    host::channels::Channel& c = host::channels::at(n);
    if (c.in_use && sameas(c.account.handle, handle)) {
      host::channels::remember(n);
      othusn = n;
      othusp = &c.record;
      othuap = &c.account;
      return 1;
    }
  }
  return 0;
}
