// storage_open_refusals_test.cpp -- what open_database refuses: an existing
// file that is empty, not a database, damaged, or without the board's
// tables (among them a first start that stopped before its seed was
// saved), the tables checked also when the pages are not; and what it
// creates: a new database and its first fill, whole.
#include <sqlite3.h>

#include <fstream>

#include <gtest/gtest.h>
#include "host/mail/mailbase.h"
#include "host/storage/database.h"

#include "tests/support/temp_directory.h"

#include <filesystem>
#include <string>

namespace {

using namespace host::storage;

class OpenRefusals : public ::testing::Test {
 protected:
  void TearDown() override { close_database(); }
  std::filesystem::path path() const { return directory_ / "board.db"; }

  // Expects opening the file with CHECK to be refused with a message naming
  // it and WHY, and telling the sysop what to do.
  void expect_refused(const std::string& why, OpenCheck check = OpenCheck::pages) {
    host::Status s = open_database(path(), Synchronous::off, {}, check);
    ASSERT_FALSE(s.ok());
    EXPECT_FALSE(database_open());
    EXPECT_NE(s.message().find(path().string()), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(why), std::string::npos) << s.message();
    EXPECT_NE(s.message().find("restore it from a backup"), std::string::npos) << s.message();
  }

 private:
  TempDirectory directory_{"open-refusals"};
};

// A board database with enough messages to span many pages, closed again.
void make_board_database(const std::filesystem::path& path) {
  ASSERT_TRUE(open_database(path, Synchronous::off).ok());
  ASSERT_TRUE(begin().ok());
  for (int n = 0; n < 400; ++n)
    ASSERT_TRUE(host::mail::add_message("Bob", "Ann", "subject " + std::to_string(n), std::string(200, 'x')).ok());
  ASSERT_TRUE(commit().ok());
  close_database();
}

TEST_F(OpenRefusals, AnEmptyFileIsNotANewBoard) {
  std::ofstream(path()).flush();
  expect_refused("is empty (0 bytes)");
}

TEST_F(OpenRefusals, AFileThatIsNotADatabase) {
  std::ofstream(path()) << std::string(8192, 'z');
  expect_refused("cannot be read");
}

TEST_F(OpenRefusals, ADamagedPageFailsTheQuickCheck) {
  make_board_database(path());
  // The root page of the message table, an interior page: its cell pointers
  // and cells are overwritten.
  sqlite3* raw = nullptr;
  sqlite3_stmt* root = nullptr;
  ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT rootpage FROM sqlite_master WHERE name = 'messages'", -1, &root, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(root), SQLITE_ROW);
  const long long page = sqlite3_column_int64(root, 0);
  sqlite3_finalize(root);
  sqlite3_close(raw);
  {
    std::fstream file(path(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * 4096 + 12);
    file << std::string(2000, '\xA5');
  }
  expect_refused("is damaged");
}

TEST_F(OpenRefusals, ADatabaseWithoutTheBoardsTables) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE something_else (x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  expect_refused("lacks the board's table");
  expect_refused("lacks the board's table", OpenCheck::tables);
}

TEST_F(OpenRefusals, ABoardOpensWithItsTablesCheckedOnly) {
  make_board_database(path());
  ASSERT_TRUE(open_database(path(), Synchronous::off, {}, OpenCheck::tables).ok());
  EXPECT_EQ(host::mail::count_messages(), 400);
}

TEST_F(OpenRefusals, AFirstStartWhoseFillFailedLeavesNoHalfBoard) {
  host::Status s = open_database(path(), Synchronous::off, [] {
    host::Status added = host::mail::add_message("Bob", "Ann", "seeded", "");
    return added.ok() ? host::Status::Error("the seed stopped half-way") : added;
  });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "the seed stopped half-way");
  expect_refused("lacks the board's table");
}

TEST_F(OpenRefusals, ANewDatabaseIsCreatedWithItsFillAndOpensAgain) {
  ASSERT_TRUE(open_database(path(), Synchronous::full, [] {
                return host::mail::add_message("Bob", "Ann", "seeded", "");
              }).ok());
  close_database();
  // The fill runs for a new database only.
  ASSERT_TRUE(open_database(path(), Synchronous::full, [] { return host::Status::Error("filled twice"); }).ok());
  EXPECT_EQ(host::mail::count_messages(), 1);
}

}  // namespace
