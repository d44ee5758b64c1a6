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
#include <optional>
#include <set>
#include <string>

#include "host/channels/channels.h"
#include "host/engine/host.h"
#include "host/mail/mailbase.h"
#include "host/scenario/mail_stub.h"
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

// Several rounds on 255 users and a sysop, each user doing one of: an own
// change answered with an early "ok", an own change followed by an
// immediate hang-up, nothing, or being changed by force while away (the
// sysop then moves his mail, which a forced change does not forward).  The
// message library answers 0 before each search and copy, so the forwardings
// interleave in the queue for many steps.  Users told of a forced change
// log on under the old handle first, as they would; retired accounts are
// purged between rounds.  Afterwards every message is reachable exactly
// once, at its owner's newest handle, and nothing is left open.
TEST(Load, RoundsOfEarlyOkHangUpsAndForcedChanges) {
  constexpr int kSysopChannel = kChannels - 1;
  constexpr int kUsers = kChannels - 1;
  constexpr int kRounds = 4;
  enum Action { early_ok, hang_up, stay, forced_away };
  HardeningHost board(kChannels, {{17, "yes"}, {13, "no"}, {12, "29"}});
  board.add_account("Sysop", 0, {"RENAME", "SYSOP"});
  std::vector<std::string> newest(kUsers);
  std::vector<std::string> alert_under(kUsers);  // old handle with a waiting alert
  for (int n = 0; n < kUsers; ++n) {
    newest[n] = user(n);
    board.add_account(newest[n], 1000, {"RENAME"});
    for (int m = 0; m < kMessagesEach; ++m)
      ASSERT_TRUE(host::mail::add_message(newest[n], "Sender", newest[n] + " m" + std::to_string(m), "text").ok());
  }
  scenario::set_mail_stub({1, 1, false});
  board.log_on_in_module(kSysopChannel, "Sysop");
  for (int round = 0; round < kRounds; ++round) {
    for (int n = 0; n < kUsers; ++n) {
      if (!alert_under[n].empty()) {  // told of the forced change, and sent off
        EXPECT_NE(host::logon(n, alert_under[n], "secret"), host::Logon::accepted) << alert_under[n];
        alert_under[n].clear();
      }
      const Action action = static_cast<Action>((n + round) % 4);
      const std::string next = "U" + std::to_string(n) + " R" + std::to_string(round);
      if (action == early_ok || action == hang_up) {
        board.log_on_in_module(n, newest[n]);
        host::send_line(n, "Y");
        host::send_line(n, next);
        host::send_line(n, "Y");
        ASSERT_EQ(host::channels::at(n).record.substate, 5) << newest[n];
        if (action == early_ok) {
          host::send_line(n, "ok");
        } else {
          host::logoff(n);
        }
        newest[n] = next;
      } else if (action == forced_away) {
        for (const std::string& line : {std::string("O"), newest[n], next, std::string("Y")})
          host::send_line(kSysopChannel, line);
        ASSERT_TRUE(host::storage::read_account(next).has_value()) << next;
        long long moved = 0;
        ASSERT_TRUE(host::mail::move_messages(newest[n], next, &moved).ok());
        alert_under[n] = newest[n];
        newest[n] = next;
      }
    }
    board.drain();
    for (int n = 0; n < kUsers; ++n) EXPECT_FALSE(host::channel_in_use(n)) << "round " << round << ": " << user(n);
    EXPECT_EQ(host::outstanding_blocks(), 0u) << "round " << round;
    EXPECT_EQ(host::mail::open_requests(), 0) << "round " << round;
    for (const std::string& handle : host::storage::account_handles()) {
      std::optional<usracc> account = host::storage::read_account(handle);
      if (account && (account->flags & ACCOUNT_RETIRED) != 0 && (account->flags & ACCOUNT_ACTIVE) == 0) {
        EXPECT_TRUE(host::purge_account(handle)) << handle;
      }
    }
  }
  scenario::set_mail_stub({});

  // Every message of every user, exactly once, under his newest handle; no
  // other account that can be logged on to holds any of them.
  std::set<std::string> newest_folded;
  for (int n = 0; n < kUsers; ++n) {
    newest_folded.insert(folded(newest[n]));
    std::multiset<std::string> subjects;
    for (const host::mail::Message& m : host::mail::messages_for(newest[n])) subjects.insert(m.subject);
    std::multiset<std::string> expected;
    for (int m = 0; m < kMessagesEach; ++m) expected.insert(user(n) + " m" + std::to_string(m));
    EXPECT_EQ(subjects, expected) << newest[n];
  }
  for (const std::string& handle : host::storage::account_handles()) {
    if (newest_folded.count(folded(handle)) != 0 || folded(handle) == "sysop") continue;
    std::optional<usracc> account = host::storage::read_account(handle);
    const bool pending_alert = std::any_of(alert_under.begin(), alert_under.end(),
                                           [&](const std::string& old) { return folded(old) == folded(handle); });
    if (account && !pending_alert) ADD_FAILURE() << "a live account besides the newest handles: " << handle;
    if (pending_alert) {
      EXPECT_TRUE(host::mail::messages_for(handle).empty()) << handle;
    }
  }
}

}  // namespace
}  // namespace hardening
