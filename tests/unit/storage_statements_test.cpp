// storage_statements_test.cpp -- the statement cache and binding as the
// host's storage code uses them: queries of the same statement alive at
// once, empty values, and the key tables' layout in old and new databases.
#include <sqlite3.h>

#include "host/storage/accounts.h"
#include "host/storage/query.h"
#include "tests/support/temp_database.h"

namespace {

using namespace host::storage;

using Statements = TempDatabase;

const Sql kHandlesInOrder("SELECT handle FROM reserved_handles ORDER BY handle");

TEST_F(Statements, TwoLiveQueriesOfOneStatementEachReadTheirOwnRows) {
  for (const char* handle : {"Ann", "Bob", "Cid"}) ASSERT_TRUE(reserve_handle(handle).ok());
  Query outer(kHandlesInOrder);
  ASSERT_EQ(outer.step(), Step::row);
  EXPECT_EQ(outer.column_text(0), "Ann");
  {
    Query inner(kHandlesInOrder);  // the same statement while OUTER is at its first row
    ASSERT_EQ(inner.step(), Step::row);
    EXPECT_EQ(inner.column_text(0), "Ann");
    ASSERT_EQ(inner.step(), Step::row);
    EXPECT_EQ(inner.column_text(0), "Bob");
  }
  ASSERT_EQ(outer.step(), Step::row);
  EXPECT_EQ(outer.column_text(0), "Bob");
  ASSERT_EQ(outer.step(), Step::row);
  EXPECT_EQ(outer.column_text(0), "Cid");
  EXPECT_EQ(outer.step(), Step::done);
  Query after(kHandlesInOrder);  // the cached statement is handed out again
  ASSERT_EQ(after.step(), Step::row);
  EXPECT_EQ(after.column_text(0), "Ann");
}

const Sql kTypes("SELECT typeof(?1), typeof(?2)");

TEST_F(Statements, AnEmptyValueBindsEmptyNeverNull) {
  const struct {
    const char* name;
    std::string_view text;
  } cases[] = {{"default string_view", std::string_view()}, {"empty literal", ""}};
  for (const auto& c : cases) {
    Query types(kTypes);
    types.text(1, c.text).blob(2, c.text.data(), c.text.size());
    ASSERT_EQ(types.step(), Step::row) << c.name;
    EXPECT_EQ(types.column_text(0), "text") << c.name;
    EXPECT_EQ(types.column_text(1), "blob") << c.name;
  }
}

// Whether TABLE's rows have row ids: a table stored in its key's order
// (clustered) has none, so a query of its rowid does not compile.
bool has_row_ids(const char* table) {
  sqlite3_stmt* query = nullptr;
  const int rc = sqlite3_prepare_v2(db(), (std::string("SELECT rowid FROM ") + table).c_str(), -1, &query, nullptr);
  sqlite3_finalize(query);
  return rc == SQLITE_OK;
}

constexpr const char* kClusteredTables[] = {"key_records", "held_keys", "cross_references", "account_journal"};

TEST_F(Statements, KeyTablesAreKeptInKeyOrder) {
  for (const char* table : kClusteredTables) EXPECT_FALSE(has_row_ids(table)) << table;
}

TEST_F(Statements, AnOlderDatabaseHasItsKeyTablesRebuiltWithTheirRows) {
  // The key tables as databases made before held them: with row ids.
  for (const char* table : kClusteredTables)
    ASSERT_EQ(sqlite3_exec(db(), (std::string("DROP TABLE ") + table).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db(),
                         "CREATE TABLE key_records (handle TEXT PRIMARY KEY COLLATE NOCASE);"
                         "CREATE TABLE held_keys (handle TEXT NOT NULL COLLATE NOCASE,"
                         "  key TEXT NOT NULL COLLATE NOCASE, PRIMARY KEY (handle, key));"
                         "CREATE TABLE cross_references (handle TEXT PRIMARY KEY COLLATE NOCASE);"
                         "CREATE TABLE account_journal (handle TEXT PRIMARY KEY COLLATE NOCASE, record BLOB NOT NULL);"
                         "INSERT INTO key_records VALUES ('Bob'), (NULL);"
                         "INSERT INTO held_keys VALUES ('Bob', 'RENAME'), ('Bob', 'CHAT'), ('Ann', 'CHAT');"
                         "INSERT INTO cross_references VALUES ('Bob');"
                         "INSERT INTO account_journal VALUES ('Ann', x'00');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  close_database();
  ASSERT_TRUE(open_database(path(), Synchronous::off).ok());
  for (const char* table : kClusteredTables) EXPECT_FALSE(has_row_ids(table)) << table;
  EXPECT_TRUE(has_key_record("BOB"));
  EXPECT_EQ(keys_of("bob"), (std::vector<std::string>{"CHAT", "RENAME"}));
  EXPECT_TRUE(holds_key("Ann", "chat"));
  EXPECT_TRUE(has_cross_reference("Bob"));
  EXPECT_FALSE(has_cross_reference("Ann"));
  sqlite3_stmt* journal = nullptr;
  sqlite3_prepare_v2(db(), "SELECT count(*) FROM account_journal WHERE handle = 'ANN'", -1, &journal, nullptr);
  ASSERT_EQ(sqlite3_step(journal), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(journal, 0), 1);
  sqlite3_finalize(journal);
  // Opened again, the rebuilt tables stay as they are.
  close_database();
  ASSERT_TRUE(open_database(path(), Synchronous::off).ok());
  EXPECT_EQ(keys_of("Bob"), (std::vector<std::string>{"CHAT", "RENAME"}));
}

}  // namespace
