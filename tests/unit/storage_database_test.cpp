// storage_database_test.cpp -- transactions of the host database.
#include <sqlite3.h>

#include "host/mail/mailbase.h"
#include "tests/support/temp_database.h"

namespace {

using namespace host::storage;

using Transactions = TempDatabase;

TEST_F(Transactions, CommitKeepsAndRollbackDiscards) {
  ASSERT_TRUE(begin().ok());
  EXPECT_TRUE(in_transaction());
  ASSERT_TRUE(host::mail::add_message("Bob", "Ann", "kept", "").ok());
  ASSERT_TRUE(commit().ok());
  EXPECT_FALSE(in_transaction());

  ASSERT_TRUE(begin().ok());
  ASSERT_TRUE(host::mail::add_message("Bob", "Ann", "discarded", "").ok());
  rollback();
  EXPECT_FALSE(in_transaction());
  ASSERT_EQ(host::mail::count_messages(), 1);
  EXPECT_EQ(host::mail::messages_for("Bob").front().subject, "kept");
}

// SQLite begins the host's transaction at its first statement: a call that
// reads and writes nothing runs no SQL at all.
TEST_F(Transactions, SqliteBeginsAtTheFirstStatement) {
  ASSERT_TRUE(begin().ok());
  EXPECT_TRUE(in_transaction());
  EXPECT_TRUE(sqlite3_get_autocommit(db()));
  ASSERT_TRUE(commit().ok());
  EXPECT_FALSE(in_transaction());

  ASSERT_TRUE(begin().ok());
  EXPECT_EQ(host::mail::count_messages(), 0);
  EXPECT_FALSE(sqlite3_get_autocommit(db()));
  ASSERT_TRUE(commit().ok());
  EXPECT_TRUE(sqlite3_get_autocommit(db()));
}

TEST_F(Transactions, MisuseIsReportedNotFatal) {
  ASSERT_TRUE(begin().ok());
  EXPECT_FALSE(begin().ok());
  ASSERT_TRUE(commit().ok());
  EXPECT_FALSE(commit().ok());
  rollback();  // nothing open: harmless
}

TEST_F(Transactions, CloseWithATransactionOpenDiscardsIt) {
  ASSERT_TRUE(begin().ok());
  ASSERT_TRUE(host::mail::add_message("Bob", "Ann", "lost", "").ok());
  close_database();
  ASSERT_TRUE(open_database(path(), host::storage::Synchronous::normal).ok());
  EXPECT_EQ(host::mail::count_messages(), 0);
}

TEST_F(Transactions, ACommitLeavesTheCheckpointToTheIdleCall) {
  const std::uintmax_t empty_size = std::filesystem::file_size(path());
  ASSERT_TRUE(begin().ok());
  const std::string body(4000, 'm');  // about a page each
  // Past half the default bound (when the idle call checkpoints), short of it.
  constexpr int kPages = 600;
  for (int n = 0; n < kPages; ++n) ASSERT_TRUE(host::mail::add_message("Bob", "Ann", "big", body).ok());
  ASSERT_TRUE(commit().ok());
  EXPECT_EQ(std::filesystem::file_size(path()), empty_size);  // all of it still in the WAL
  ASSERT_TRUE(checkpoint_if_due().ok());
  EXPECT_GT(std::filesystem::file_size(path()), empty_size + 4000 * kPages);
  EXPECT_EQ(host::mail::count_messages(), kPages);
}

// The WAL file stays within its bound: many commits are checkpointed as it
// fills, and the file one transaction larger than the bound made is cut
// back once the next commit resets it.
TEST_F(Transactions, TheWalFileStaysWithinItsBound) {
  constexpr std::uintmax_t kLimit = 256 * 1024;
  close_database();
  set_wal_limit(kLimit);
  ASSERT_TRUE(open_database(path(), host::storage::Synchronous::off).ok());
  std::filesystem::path wal = path();
  wal += "-wal";
  const std::string body(4000, 'm');  // about a page each
  auto add = [&body](int messages) {
    ASSERT_TRUE(begin().ok());
    for (int n = 0; n < messages; ++n) ASSERT_TRUE(host::mail::add_message("Bob", "Ann", "big", body).ok());
    ASSERT_TRUE(commit().ok());
  };
  for (int round = 0; round < 100; ++round) {  // 1,000 pages: four times the bound
    add(10);
    ASSERT_TRUE(checkpoint_if_due().ok());
    ASSERT_LE(std::filesystem::file_size(wal), kLimit + 12 * 4120) << "round " << round;
  }
  add(200);  // one transaction past the bound
  ASSERT_TRUE(checkpoint_if_due().ok());
  add(1);
  EXPECT_LE(std::filesystem::file_size(wal), kLimit);
  EXPECT_EQ(host::mail::count_messages(), 1201);
  close_database();
  set_wal_limit(kDefaultWalLimit);
}

TEST(Database, OpeningAnUnreachablePathFails) {
  EXPECT_FALSE(open_database("/nonexistent-directory/host.db", host::storage::Synchronous::off).ok());
  EXPECT_FALSE(database_open());
}

}  // namespace
