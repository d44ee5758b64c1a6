// call_snapshots.cpp -- the channel records as they were before a host
// call, kept so that a call whose transaction fails can be undone in memory
// as well as in the database.
//
// Only the channels a call reaches are copied (see channels.h), so a line
// typed in the module copies one channel; an announcement to every user on
// line copies each channel once.
#include <bitset>
#include <cstring>
#include <vector>

#include "host/channels/channels.h"

namespace host::channels {
namespace {

struct Saved {
  int channel;
  Channel state;
};

std::bitset<MAX_CHANNELS> saved_in_call;
std::vector<Saved> saved;
std::deque<QueuedStatus> saved_queue;

}  // namespace

void begin_snapshots() {
  saved_in_call.reset();
  saved.clear();
  saved_queue = status_queue();
}

void remember(int channel) {
  if (channel < 0 || channel >= MAX_CHANNELS || saved_in_call.test(static_cast<size_t>(channel))) return;
  saved_in_call.set(static_cast<size_t>(channel));
  saved.push_back({channel, at(channel)});
}

std::vector<int> changed_accounts() {
  std::vector<int> changed;
  for (const Saved& s : saved) {
    const Channel& now = at(s.channel);
    if (now.in_use && std::memcmp(&now.account, &s.state.account, sizeof now.account) != 0)
      changed.push_back(s.channel);
  }
  return changed;
}

void restore_snapshots() {
  for (const Saved& s : saved) at(s.channel) = s.state;
  status_queue() = saved_queue;
  begin_snapshots();
}

}  // namespace host::channels
