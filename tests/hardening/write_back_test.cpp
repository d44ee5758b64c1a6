// write_back_test.cpp -- the in-memory account of a user on line is stored
// with every call that changed it: a stop without write-back (a kill) leaves
// it in the journal and the next start writes it back; and a user who
// leaves always leaves, even when his write-back cannot be saved (a full
// disk): it stays in the journal, is reported, retried, and made at the
// latest when he logs on again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <string>
#include <string_view>

#include "host/channels/channels.h"
#include "host/engine/call.h"
#include "host/engine/host.h"
#include "host/engine/write_back.h"
#include "host/storage/account_journal.h"
#include "host/storage/accounts.h"
#include "tests/hardening/fault_vfs.h"
#include "tests/hardening/hardening_host.h"

namespace hardening {
namespace {

class WriteBack : public testing::Test {
 protected:
  static void SetUpTestSuite() { install_fault_vfs(); }
  void TearDown() override { fail_writes(0); }
};

bool journaled(std::string_view handle) {
  std::optional<usracc> account;
  EXPECT_TRUE(host::storage::journaled_account(handle, &account).ok());
  return account.has_value();
}

int stored_credits(std::string_view handle) {
  std::optional<usracc> account = host::storage::read_account(handle);
  return account ? account->credits : -1;
}

// Gives the user on CHANNEL CREDITS in his in-memory account, in one call.
void set_credits_in_memory(int channel, int credits) {
  host::run_call(channel, host::Caller::user, [credits] {
    usaptr->credits = credits;
    return 1;
  });
}

TEST_F(WriteBack, AStopWithoutWriteBackIsMadeGoodAtTheNextStart) {
  HardeningHost board(2, {});
  board.add_account("Stayer", 100, {"RENAME"});
  ASSERT_EQ(host::logon(0, "Stayer", "secret"), host::Logon::accepted);
  set_credits_in_memory(0, 60);
  EXPECT_EQ(stored_credits("Stayer"), 100);  // the account file waits for the log-off
  ASSERT_TRUE(journaled("Stayer"));

  // Closed as a kill leaves it: no log-off, no shutdown of the module.
  const host::Settings settings = host::settings();
  host::close();
  ASSERT_TRUE(host::open(settings, board.events).ok());
  EXPECT_EQ(stored_credits("Stayer"), 60);
  EXPECT_FALSE(journaled("Stayer"));
  ASSERT_TRUE(host::load_module(VIDIRERO_MODULE_PATH).ok());
}

TEST_F(WriteBack, AUserWhoseWriteBackFailsLeavesAndItIsMadeLater) {
  HardeningHost board(2, {});
  board.add_account("Leaver", 100, {"RENAME"});
  ASSERT_EQ(host::logon(0, "Leaver", "secret"), host::Logon::accepted);
  set_credits_in_memory(0, 40);
  board.events.lines.clear();

  fail_writes(SQLITE_FULL);
  host::logoff(0);
  EXPECT_FALSE(host::channel_in_use(0));
  EXPECT_TRUE(board.events.saw("console HOST ERROR: the account of Leaver could not be written back"));
  EXPECT_TRUE(board.events.saw("hangup 0"));
  EXPECT_EQ(host::retry_write_backs(), 1u);  // the disk is still full
  fail_writes(0);

  EXPECT_EQ(stored_credits("Leaver"), 100);
  EXPECT_EQ(host::retry_write_backs(), 0u);
  EXPECT_TRUE(board.events.saw("console HOST: the account of Leaver has been written back"));
  EXPECT_EQ(stored_credits("Leaver"), 40);
  EXPECT_FALSE(journaled("Leaver"));
}

TEST_F(WriteBack, AUserWhoseWriteBackFailedLogsOnAgainWithHisAccount) {
  HardeningHost board(2, {});
  board.add_account("Returner", 100, {"RENAME"});
  ASSERT_EQ(host::logon(0, "Returner", "secret"), host::Logon::accepted);
  set_credits_in_memory(0, 30);
  fail_writes(SQLITE_FULL);
  host::logoff(0);
  fail_writes(0);
  ASSERT_FALSE(host::channel_in_use(0));

  ASSERT_EQ(host::logon(1, "Returner", "secret"), host::Logon::accepted);
  EXPECT_EQ(host::channels::at(1).account.credits, 30);
  EXPECT_EQ(stored_credits("Returner"), 30);
}

// Three users on line, each with his credits changed in memory only.
struct ThreeOnLine {
  static constexpr std::array<std::string_view, 3> kHandles = {"Leaver", "Lefty", "Lennox"};
  static constexpr std::array<int, 3> kChannels = {0, 1, 2};
  static constexpr int kStoredCredits = 100;
  static int credits_in_memory(size_t n) { return 10 + static_cast<int>(n); }

  explicit ThreeOnLine(HardeningHost& board) {
    for (size_t n = 0; n < kHandles.size(); ++n) {
      board.add_account(kHandles[n], kStoredCredits, {"RENAME"});
      EXPECT_EQ(host::logon(kChannels[n], kHandles[n], "secret"), host::Logon::accepted);
      set_credits_in_memory(kChannels[n], credits_in_memory(n));
    }
    board.events.lines.clear();
  }
};

TEST_F(WriteBack, UsersWhoHangUpTogetherAreEachWrittenBackReportedAndFreed) {
  HardeningHost board(3, {});
  ThreeOnLine users(board);
  host::logoff_together(ThreeOnLine::kChannels);
  for (size_t n = 0; n < ThreeOnLine::kHandles.size(); ++n) {
    SCOPED_TRACE(ThreeOnLine::kHandles[n]);
    EXPECT_FALSE(host::channel_in_use(ThreeOnLine::kChannels[n]));
    EXPECT_TRUE(board.events.saw("hangup " + std::to_string(ThreeOnLine::kChannels[n])));
    EXPECT_EQ(stored_credits(ThreeOnLine::kHandles[n]), ThreeOnLine::credits_in_memory(n));
    EXPECT_FALSE(journaled(ThreeOnLine::kHandles[n]));
  }
  EXPECT_FALSE(board.events.saw("console HOST ERROR"));
}

TEST_F(WriteBack, UsersWhoHangUpTogetherOnAFullDiskEachKeepTheirAccount) {
  HardeningHost board(3, {});
  ThreeOnLine users(board);
  fail_writes(SQLITE_FULL);
  host::logoff_together(ThreeOnLine::kChannels);
  EXPECT_EQ(host::retry_write_backs(), ThreeOnLine::kHandles.size());  // the disk is still full
  for (size_t n = 0; n < ThreeOnLine::kHandles.size(); ++n) {
    SCOPED_TRACE(ThreeOnLine::kHandles[n]);
    const std::string handle(ThreeOnLine::kHandles[n]);
    EXPECT_FALSE(host::channel_in_use(ThreeOnLine::kChannels[n]));
    EXPECT_TRUE(board.events.saw("hangup " + std::to_string(ThreeOnLine::kChannels[n])));
    EXPECT_TRUE(board.events.saw("console HOST ERROR: the account of " + handle + " could not be written back"));
    EXPECT_EQ(stored_credits(handle), ThreeOnLine::kStoredCredits);
  }
  fail_writes(0);

  EXPECT_EQ(host::retry_write_backs(), 0u);
  for (size_t n = 0; n < ThreeOnLine::kHandles.size(); ++n) {
    SCOPED_TRACE(ThreeOnLine::kHandles[n]);
    EXPECT_EQ(stored_credits(ThreeOnLine::kHandles[n]), ThreeOnLine::credits_in_memory(n));
    EXPECT_FALSE(journaled(ThreeOnLine::kHandles[n]));
  }
}

}  // namespace
}  // namespace hardening
