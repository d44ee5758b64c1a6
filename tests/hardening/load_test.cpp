// load_test.cpp -- 256 channels changing their handles and forwarding their
// mail at once.  Every user confirms before any status is delivered, so the
// forwarding steps of all channels interleave in the host's queue; pairs of
// users propose the same handle, so the second of each pair must be turned
// away at the last check.  Afterwards no two accounts share a handle, every
// message has its copy under its owner's new handle, the originals are all
// still there, and no memory block or mail request is left open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "host/channels/channels.h"
#include "host/engine/host.h"
#include "host/mail/mailbase.h"
#include "host/storage/accounts.h"
#include "tests/hardening/hardening_host.h"

namespace hardening {
namespace {

constexpr int kChannels = MAX_CHANNELS;
constexpr int kContendedPairs = 16;  // channels 0..31 propose in pairs
constexpr int kMessagesEach = 3;

std::string user(int n) { return "User" + std::to_string(n); }
// The handle channel N asks for: pairs share one below 2*kContendedPairs.
std::string wanted(int n) {
  return n < 2 * kContendedPairs ? "Shared" + std::to_string(n / 2) : "Renamed" + std::to_string(n);
}

std::string folded(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

TEST(Load, AllChannelsChangeAndForwardAtOnce) {
  HardeningHost board(kChannels, {{17, "yes"}, {13, "yes"}});
  for (int n = 0; n < kChannels; ++n) {
    board.add_account(user(n), 1000, {"RENAME"});
    for (int m = 0; m < kMessagesEach; ++m)
      ASSERT_TRUE(host::mail::add_message(user(n), "Sender", "Subject " + std::to_string(m), "text").ok());
  }
  for (int n = 0; n < kChannels; ++n) {
    board.log_on_in_module(n, user(n));
    host::send_line(n, "Y");
    host::send_line(n, wanted(n));
    ASSERT_EQ(host::channels::at(n).record.substate, 4) << user(n);
  }
  for (int n = 0; n < kChannels; ++n) host::send_line(n, "Y");
  board.drain();

  // The first of each pair won its handle; the second was sent back to propose again.
  std::vector<bool> changed(kChannels);
  for (int n = 0; n < kChannels; ++n) {
    changed[n] = host::channels::at(n).record.substate == 5;
    bool loser = n < 2 * kContendedPairs && n % 2 == 1;
    EXPECT_EQ(changed[n], !loser) << user(n);
    if (changed[n]) host::send_line(n, "ok");
  }
  board.drain();

  std::set<std::string> handles;
  for (const std::string& handle : host::storage::account_handles())
    EXPECT_TRUE(handles.insert(folded(handle)).second) << "two accounts share " << handle;
  EXPECT_EQ(handles.size(), static_cast<size_t>(kChannels + kChannels - kContendedPairs));

  for (int n = 0; n < kChannels; ++n) {
    EXPECT_EQ(host::mail::messages_for(user(n)).size(), static_cast<size_t>(kMessagesEach)) << user(n);
    if (!changed[n]) continue;
    auto copies = host::mail::messages_for(wanted(n));
    ASSERT_EQ(copies.size(), static_cast<size_t>(kMessagesEach)) << wanted(n);
    for (int m = 0; m < kMessagesEach; ++m) EXPECT_EQ(copies[m].subject, "Subject " + std::to_string(m));
    EXPECT_EQ(host::storage::keys_of(wanted(n)), std::vector<std::string>{"RENAME"});
  }
  EXPECT_EQ(host::outstanding_blocks(), 0u);
  EXPECT_EQ(host::mail::open_requests(), 0);
  EXPECT_EQ(host::queued_statuses(), 0u);
}

}  // namespace
}  // namespace hardening
