// call_snapshots.cpp -- the channel records as they were before a host
// call, kept so that a call whose transaction fails can be undone in memory
// as well as in the database.
//
// Only the channels a call reaches are copied (see channels.h), so a line
// typed in the module copies one channel; an announcement to every user on
// line copies each channel once.
#include <array>
#include <bitset>
#include <cstring>
#include <vector>

#include "host/channels/channels.h"

namespace host::channels {
namespace {

std::bitset<MAX_CHANNELS> saved_in_call;
// The channels remembered in this call, in order, and their states, by
// channel, as they were when first remembered; both kept from call to call.
std::vector<int> saved;
std::array<Channel, MAX_CHANNELS> saved_state;
std::deque<QueuedStatus> saved_queue;

}  // namespace

void begin_snapshots() {
  saved_in_call.reset();
  saved.clear();
  // Most calls begin and end with no status queued: nothing to copy then.
  if (!saved_queue.empty() || !status_queue().empty()) saved_queue = status_queue();
}

void remember(int channel) {
  if (channel < 0 || channel >= MAX_CHANNELS || saved_in_call.test(static_cast<size_t>(channel))) return;
  saved_in_call.set(static_cast<size_t>(channel));
  saved.push_back(channel);
  saved_state[static_cast<size_t>(channel)] = at(channel);
}

std::vector<int> changed_accounts() {
  std::vector<int> changed;
  for (int channel : saved) {
    const Channel& now = at(channel);
    const Channel& before = saved_state[static_cast<size_t>(channel)];
    if (now.in_use && std::memcmp(&now.account, &before.account, sizeof now.account) != 0) changed.push_back(channel);
  }
  return changed;
}

void restore_snapshots() {
  for (int channel : saved) at(channel) = saved_state[static_cast<size_t>(channel)];
  status_queue() = saved_queue;
  begin_snapshots();
}

}  // namespace host::channels
