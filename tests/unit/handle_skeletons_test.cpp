// handle_skeletons_test.cpp -- handles that read alike: the folding, and
// the table of skeletons the database keeps through every insert, rename
// and erase, filled when an older database is opened.
#include "host/storage/handle_skeletons.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <string>

#include "host/api/host_services.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"
#include "tests/support/temp_database.h"

namespace {

using namespace host::storage;

TEST(HandleSkeleton, FoldsWhatAReaderCannotTellApart) {
  struct Case {
    const char* handle;
    const char* skeleton;
  };
  const Case cases[] = {
      {"Sysop", "sysop"},
      {"SYSOP", "sysop"},
      {"Sys0p", "sysop"},
      {"Sysop.", "sysop"},
      {"S.ysop", "sysop"},
      {"Sy_s-o'p", "sysop"},
      {"Sy5op", "sysop"},
      {"Alice Paying", "allcepaylng"},
      {"AIice Paying", "allcepaylng"},
      {"A1ice Paylng", "allcepaylng"},
      {"Lila", "llla"},
      {"Mark", "rnark"},
      {"Rnark", "rnark"},
      {"R.nark", "rnark"},
      {"Wendy", "vvendy"},
      {"VVendy", "vvendy"},
      {"Bob", "bob"},
      {"B0b", "bob"},
      {"Rob", "rob"},
      {"Ann", "ann"},
      {"...", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(handle_skeleton(c.handle), c.skeleton) << c.handle;
  EXPECT_NE(handle_skeleton("Bob"), handle_skeleton("Rob"));
  EXPECT_NE(handle_skeleton("Ann"), handle_skeleton("Anne"));
}

usracc account_named(const char* handle) {
  usracc account{};
  std::strncpy(account.handle, handle, sizeof account.handle - 1);
  return account;
}

// The handle that reads like HANDLE, or "".
std::string lookalike_of(const char* handle) {
  std::optional<std::string> lookalike;
  const host::Status s = find_lookalike(handle, &lookalike);
  EXPECT_TRUE(s.ok()) << s.message();
  return lookalike.value_or("");
}

using HandleSkeletons = TempDatabase;

TEST_F(HandleSkeletons, FollowEveryInsertRenameAndErase) {
  ASSERT_TRUE(insert_account(account_named("Sysop")).ok());
  EXPECT_EQ(lookalike_of("Sys0p"), "Sysop");
  EXPECT_EQ(lookalike_of("SYSOP"), "Sysop");
  EXPECT_EQ(lookalike_of("Sysadm"), "");

  // Renamed the way the handle change renames: the old skeleton goes.
  usracc renamed = account_named("Operator");
  dfaSetBlk(accbb);
  ASSERT_NE(dfaAcqLock(nullptr, "Sysop", 0, DFA_EQUAL, 0), 0);
  ASSERT_NE(dfaUpdate(&renamed), 0);
  dfaRstBlk();
  EXPECT_EQ(lookalike_of("Sys0p"), "");
  EXPECT_EQ(lookalike_of("0perator"), "Operator");

  ASSERT_TRUE(erase_account("Operator"));
  EXPECT_EQ(lookalike_of("0perator"), "");

  ASSERT_TRUE(reserve_handle("Admin").ok());
  EXPECT_EQ(lookalike_of("Adrn1n"), "Admin");
  bool was_reserved = false;
  ASSERT_TRUE(unreserve_handle("Admin", &was_reserved).ok());
  EXPECT_EQ(lookalike_of("Adrn1n"), "");
}

// A handle that reads like none is free, whoever else is stored.
TEST_F(HandleSkeletons, AnswerOnlyForAHandleThatReadsAlike) {
  ASSERT_TRUE(insert_account(account_named("Ann")).ok());
  ASSERT_TRUE(insert_account(account_named("Bob")).ok());
  EXPECT_EQ(lookalike_of("Ann."), "Ann");
  EXPECT_EQ(lookalike_of("Annie"), "");
  ASSERT_TRUE(reserve_handle("Anne").ok());
  EXPECT_EQ(lookalike_of("Anne."), "Anne");
}

// Rows written by code that knows nothing of skeletons (an older board
// binary, plain SQL) are kept by the triggers, and a database that has no
// table of skeletons has it filled when it is opened.
TEST_F(HandleSkeletons, AreKeptByPlainSqlAndFilledAtOpen) {
  ASSERT_EQ(
      sqlite3_exec(db(), "INSERT INTO df_accounts (key, record) VALUES ('Carol', x'00')", nullptr, nullptr, nullptr),
      SQLITE_OK);
  EXPECT_EQ(lookalike_of("Car0l"), "Carol");

  ASSERT_TRUE(insert_account(account_named("Dave")).ok());
  ASSERT_TRUE(reserve_handle("Root").ok());
  const char* older =
      "DROP TRIGGER handle_skeletons_account_added; DROP TRIGGER handle_skeletons_account_renamed; "
      "DROP TRIGGER handle_skeletons_account_removed; DROP TRIGGER handle_skeletons_reserved_added; "
      "DROP TRIGGER handle_skeletons_reserved_removed; DROP TABLE handle_skeletons";
  ASSERT_EQ(sqlite3_exec(db(), older, nullptr, nullptr, nullptr), SQLITE_OK);
  close_database();
  const host::Status opened = open_database(path(), Synchronous::off);
  ASSERT_TRUE(opened.ok()) << opened.message();
  EXPECT_EQ(lookalike_of("Dav3"), "");
  EXPECT_EQ(lookalike_of("DAVE."), "Dave");
  EXPECT_EQ(lookalike_of("R00t"), "Root");
  EXPECT_EQ(lookalike_of("Car0l"), "Carol");
}

}  // namespace
