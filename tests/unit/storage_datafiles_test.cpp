// storage_datafiles_test.cpp -- the dfa* data-file services: selections,
// the current record, keys, record lengths and closed files, and what a
// failed or rolled-back transaction does to them.
#include <cstring>
#include <string>

#include "host/api/host_services.h"
#include "host/storage/datafiles.h"
#include "host/storage/query.h"
#include "tests/support/temp_database.h"

namespace {

using host::storage::open_module_files;
using host::storage::put_record;
using host::storage::read_record;
using host::storage::record_key;
using host::storage::table_for;

// Runs the dfa* calls against a temporary database and checks both what they return and what is
// stored afterwards. A test builds a fixed 32-byte record, selects a file with dfaSetBlk, acts on
// it and goes back to the earlier selection with dfaRstBlk. The selection and each file's current
// record outlive a single call, so the order of calls decides what an update or delete touches.
// Two files are open in the fixture so that work on one can be shown to leave the other alone. The
// later tests repeat such calls inside host transactions that fail or are rolled back.
struct Record {
  char key[30];
  char value[2];
};
// 30 key bytes and 2 value bytes with no padding. This size is passed to dfaOpen as the record
// length, and the padding and cutting tests count bytes from it.
static_assert(sizeof(Record) == 32);

// The record starts zeroed and at most 29 key bytes are copied, so the key always ends in a NUL.
// The value may fill both of its bytes and then has no NUL, so readers must bound its length.
Record record(const char* key, const char* value = "") {
  Record r{};
  std::strncpy(r.key, key, sizeof r.key - 1);
  std::strncpy(r.value, value, sizeof r.value);
  return r;
}

class DataFiles : public TempDatabase {
 protected:
  // The base SetUp comes first because dfaOpen needs the open database.
  void SetUp() override {
    TempDatabase::SetUp();
    file_ = dfaOpen("nuvtest.dat", sizeof(Record), 0);
    other_ = dfaOpen("nuvother.dat", sizeof(Record), 0);
  }
  // Inserts R into FILE inside its own selection.
  int insert_into(dfafile* file, const Record& r) {
    dfaSetBlk(file);
    // The result is held until the selection is restored: 1 for a stored record, 0 for a refused
    // one. A stored record also becomes the current record of the file.
    int result = dfaInsert(&r);
    dfaRstBlk();
    return result;
  }
  // The value stored under KEY in FILE, or "none".
  std::string value_in(dfafile* file, const char* key) {
    Record r;
    dfaSetBlk(file);
    // Only the selection is restored afterwards. The lookup itself moves the file's current
    // record, or clears it on a miss, so a test that goes on to update or delete must acquire its
    // record again.
    int found = dfaAcqLock(&r, key, 0, DFA_EQUAL, 0);
    dfaRstBlk();
    // On a miss the buffer was never initialised, so it is read only when a record was found.
    // strnlen stops after two bytes, since a full value carries no NUL.
    return found ? std::string(r.value, strnlen(r.value, sizeof r.value)) : "none";
  }

  dfafile* file_ = nullptr;
  dfafile* other_ = nullptr;
};

TEST(TableNames, KeepOnlyLettersAndDigitsOfTheStem) {
  const struct {
    const char* file;
    const char* table;
  } cases[] = {
      {"nuvlstdt.dat", "df_nuvlstdt"},
      {"NUVALERT.DAT", "df_nuvalert"},
      {"galreg2.dat", "df_galreg2"},
      {"dir/sub/x.y.dat", "df_xy"},
      {"a'; DROP TABLE x; --.dat", "df_adroptablex"},
      {"", "df_"},
  };
  // The directory and the last extension are dropped, then whatever is not a letter or digit, and
  // the rest is lower-cased: "dir/sub/x.y.dat" gives "x.y", then "df_xy". Names that differ only
  // in case therefore share a table, and the quote, semicolons and blanks of the fifth name do not
  // reach the SQL.
  for (const auto& c : cases) EXPECT_EQ(table_for(c.file), c.table) << c.file;
}

TEST(RecordKeys, StopAtTheNulOrAfter29Bytes) {
  char longer[40];
  std::memset(longer, 'k', sizeof longer);
  // None of the 40 bytes is a NUL, so only the bound ends the key: 29 bytes, one less than the
  // 30-byte key field.
  EXPECT_EQ(record_key(longer), std::string(29, 'k'));
  EXPECT_EQ(record_key("Bob\0tail"), "Bob");
}

TEST_F(DataFiles, AccountFileIsOpenWithAccountRecords) {
  ASSERT_NE(accbb, nullptr);
  usracc account{};
  std::strcpy(account.handle, "Sysop");
  account.credits = 7;
  dfaSetBlk(accbb);
  EXPECT_EQ(dfaInsert(&account), 1);
  usracc read{};
  // The record is stored as "Sysop" and asked for as "SYSOP", so the account file ignores case in
  // its keys as well.
  EXPECT_EQ(dfaAcqLock(&read, "SYSOP", 0, DFA_EQUAL, 0), 1);
  dfaRstBlk();
  EXPECT_EQ(read.credits, 7);
  EXPECT_EQ(open_module_files(), 2);  // the account file is not the module's
}

TEST_F(DataFiles, KeysCompareIgnoringCase) {
  ASSERT_EQ(insert_into(file_, record("Bob the Great", "1")), 1);
  EXPECT_EQ(value_in(file_, "BOB THE GREAT"), "1");
  EXPECT_EQ(value_in(file_, "bob the great"), "1");
  EXPECT_EQ(value_in(file_, "Bob the Grea"), "none");
  dfaSetBlk(file_);
  EXPECT_NE(dfaQuery("bOB tHE gREAT", 0, DFA_EXISTS), 0);
  // Only the whole key matches; a leading part such as "Bob" finds nothing.
  EXPECT_EQ(dfaQuery("Bob", 0, DFA_EXISTS), 0);
  dfaRstBlk();
}

TEST_F(DataFiles, InsertOfAnExistingKeyFailsAndKeepsTheRecord) {
  ASSERT_EQ(insert_into(file_, record("Bob", "1")), 1);
  // "BOB" and "Bob" are one key, so the second insert is refused. The key list below still shows
  // the first spelling, which proves that the stored row was not replaced.
  EXPECT_EQ(insert_into(file_, record("BOB", "2")), 0);
  EXPECT_EQ(value_in(file_, "Bob"), "1");
  EXPECT_EQ(host::storage::all_keys("nuvtest.dat"), std::vector<std::string>{"Bob"});
}

TEST_F(DataFiles, SelectionsNestAndRestore) {
  insert_into(file_, record("InFile", "f"));
  insert_into(other_, record("InOther", "o"));
  dfaSetBlk(file_);
  dfaSetBlk(other_);
  // With a null buffer nothing is copied out; the call still reports whether the key exists and
  // makes the record current.
  EXPECT_EQ(dfaAcqLock(nullptr, "InOther", 0, DFA_EQUAL, 0), 1);
  EXPECT_EQ(dfaAcqLock(nullptr, "InFile", 0, DFA_EQUAL, 0), 0);
  dfaRstBlk();
  EXPECT_EQ(dfaAcqLock(nullptr, "InFile", 0, DFA_EQUAL, 0), 1);
  dfaRstBlk();
  EXPECT_EQ(dfaAcqLock(nullptr, "InFile", 0, DFA_EQUAL, 0), 0);  // nothing selected
  dfaRstBlk();                                                   // one too many: harmless
  EXPECT_EQ(value_in(file_, "InFile"), "f");
}

TEST_F(DataFiles, SelectionsDeeperThanTheBoundSelectNothingUntilRestored) {
  insert_into(file_, record("Deep", "d"));
  dfaSetBlk(file_);
  for (int i = 0; i < 100; ++i) dfaSetBlk(other_);
  EXPECT_EQ(dfaQuery("Deep", 0, DFA_EXISTS), 0);
  // Selections beyond the bound must still be counted. If the extra dfaSetBlk calls were ignored
  // but their restores were not, these 100 restores would also undo the selection of file_, and
  // the next query would find nothing.
  for (int i = 0; i < 100; ++i) dfaRstBlk();
  EXPECT_NE(dfaQuery("Deep", 0, DFA_EXISTS), 0);
  dfaRstBlk();
}

TEST_F(DataFiles, EachFileKeepsItsCurrentRecordAcrossNestedSelections) {
  insert_into(file_, record("Outer", "1"));
  insert_into(other_, record("Inner", "2"));
  dfaSetBlk(file_);
  // Outer becomes the current record of file_. The acquire on other_ below must not replace it,
  // because the delete relies on it after the selection returns.
  ASSERT_EQ(dfaAcqLock(nullptr, "outer", 0, DFA_EQUAL, 0), 1);
  dfaSetBlk(other_);
  ASSERT_EQ(dfaAcqLock(nullptr, "inner", 0, DFA_EQUAL, 0), 1);
  dfaRstBlk();
  EXPECT_EQ(dfaDelete(), 1);  // deletes Outer, the current record of file_
  dfaRstBlk();
  EXPECT_EQ(value_in(file_, "Outer"), "none");
  EXPECT_EQ(value_in(other_, "Inner"), "2");
}

TEST_F(DataFiles, UpdateRewritesTheCurrentRecordAndMayChangeItsKey) {
  insert_into(file_, record("Old", "1"));
  insert_into(file_, record("Taken", "t"));
  dfaSetBlk(file_);
  ASSERT_EQ(dfaAcqLock(nullptr, "OLD", 0, DFA_EQUAL, 0), 1);
  Record renamed = record("New", "2");
  // The row found as "Old" is rewritten under the key "New". The next update succeeds without
  // another acquire only if the current record follows the row to its new key.
  EXPECT_EQ(dfaUpdate(&renamed), 1);
  Record again = record("New", "3");
  EXPECT_EQ(dfaUpdate(&again), 1);  // the rewritten record stays current
  Record clash = record("taken", "4");
  EXPECT_EQ(dfaUpdate(&clash), 0);  // another record's key: refused, nothing changed
  dfaRstBlk();
  EXPECT_EQ(value_in(file_, "Old"), "none");
  EXPECT_EQ(value_in(file_, "New"), "3");
  EXPECT_EQ(value_in(file_, "Taken"), "t");
}

TEST_F(DataFiles, WithoutACurrentRecordUpdateAndDeleteDoNothing) {
  insert_into(file_, record("Kept", "1"));
  Record r = record("Kept", "2");
  dfaSetBlk(file_);
  EXPECT_EQ(dfaAcqLock(nullptr, "Missing", 0, DFA_EQUAL, 0), 0);  // a miss leaves none current
  EXPECT_EQ(dfaUpdate(&r), 0);
  EXPECT_EQ(dfaDelete(), 0);
  ASSERT_EQ(dfaAcqLock(nullptr, "Kept", 0, DFA_EQUAL, 0), 1);
  EXPECT_EQ(dfaDelete(), 1);
  EXPECT_EQ(dfaDelete(), 0);  // deleted: no current record any more
  dfaRstBlk();
}

TEST_F(DataFiles, AnInsertedRecordBecomesCurrent) {
  Record first = record("First", "1");
  Record changed = record("First", "2");
  dfaSetBlk(file_);
  ASSERT_EQ(dfaInsert(&first), 1);
  // No acquire stands between the insert and this update, so the insert alone must have made the
  // record current.
  EXPECT_EQ(dfaUpdate(&changed), 1);
  dfaRstBlk();
  EXPECT_EQ(value_in(file_, "First"), "2");
}

TEST_F(DataFiles, OnlyKeyZeroWithModesFiveAndFiftyFiveAreAnswered) {
  insert_into(file_, record("Bob"));
  dfaSetBlk(file_);
  // Each of these four calls changes one argument of a lookup that would find Bob: the key number
  // or the mode. The last shows that the mode dfaAcqLock takes is not accepted by dfaQuery.
  EXPECT_EQ(dfaAcqLock(nullptr, "Bob", 1, DFA_EQUAL, 0), 0);
  EXPECT_EQ(dfaAcqLock(nullptr, "Bob", 0, 6, 0), 0);
  EXPECT_EQ(dfaQuery("Bob", 1, DFA_EXISTS), 0);
  EXPECT_EQ(dfaQuery("Bob", 0, DFA_EQUAL), 0);
  dfaRstBlk();
}

TEST_F(DataFiles, ShorterStoredRecordsReadZeroPaddedAndLongerOnesCut) {
  // put_record stores the length it is given, 8 and then 64 bytes, so the rows differ from the 32
  // bytes file_ was opened with.
  ASSERT_TRUE(put_record("nuvtest.dat", 8, std::string("Short\0ab", 8)).ok());
  ASSERT_TRUE(put_record("nuvtest.dat", 64, std::string("Long\0", 5) + std::string(59, 'x')).ok());
  for (const char* key : {"Short", "Long"}) {
    unsigned char buffer[sizeof(Record) + 8];
    // The 0xAA fill tells written bytes from untouched ones. For the 8-byte record, bytes 8 to 31
    // must come back as 0; for both records, bytes 32 to 39 must still be 0xAA, or the read ran
    // past the record length.
    std::memset(buffer, 0xAA, sizeof buffer);
    dfaSetBlk(file_);
    ASSERT_EQ(dfaAcqLock(buffer, key, 0, DFA_EQUAL, 0), 1) << key;
    dfaRstBlk();
    for (size_t i = sizeof(Record); i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xAA) << key << i;
    if (std::string(key) == "Short") {
      for (size_t i = 8; i < sizeof(Record); ++i) EXPECT_EQ(buffer[i], 0) << i;
    }
  }
}

TEST_F(DataFiles, LongKeysAreCutTo29Bytes) {
  std::string key(40, 'z');
  Record r{};
  std::memcpy(r.key, key.data(), sizeof r.key);  // no NUL in the key field
  ASSERT_EQ(insert_into(file_, r), 1);
  EXPECT_TRUE(read_record("nuvtest.dat", std::string(29, 'z')).has_value());
  dfaSetBlk(file_);
  // The 40-byte search key is cut to 29 bytes just like the stored one, so the two still match.
  EXPECT_NE(dfaQuery(key.c_str(), 0, DFA_EXISTS), 0);
  dfaRstBlk();
}

TEST_F(DataFiles, AClosedFileAnswersNothingAndIsNotCounted) {
  insert_into(file_, record("Bob"));
  EXPECT_EQ(open_module_files(), 2);
  // Closing ends the use of this handle but keeps the stored records: Bob can still be read by
  // file name below, while the insert of Ann through the handle is refused.
  dfaClose(file_);
  dfaClose(file_);  // twice: harmless
  EXPECT_EQ(open_module_files(), 1);
  Record r = record("Ann");
  dfaSetBlk(file_);
  EXPECT_EQ(dfaQuery("Bob", 0, DFA_EXISTS), 0);
  EXPECT_EQ(dfaInsert(&r), 0);
  dfaRstBlk();
  EXPECT_TRUE(read_record("nuvtest.dat", "Bob").has_value());
  EXPECT_FALSE(read_record("nuvtest.dat", "Ann").has_value());
}

TEST_F(DataFiles, AnUnknownHandleSelectsNothing) {
  Record r = record("Bob");
  // This pointer did not come from dfaOpen. It must count as an empty selection, which still needs
  // its own dfaRstBlk.
  dfaSetBlk(reinterpret_cast<dfafile*>(&r));
  EXPECT_EQ(dfaInsert(&r), 0);
  EXPECT_EQ(dfaQuery("Bob", 0, DFA_EXISTS), 0);
  dfaRstBlk();
  dfaClose(reinterpret_cast<dfafile*>(&r));
}

TEST_F(DataFiles, RecordsSurviveReopeningTheDatabase) {
  insert_into(file_, record("Kept", "k"));
  host::storage::close_database();
  ASSERT_TRUE(host::storage::open_database(path(), host::storage::Synchronous::off).ok());
  // The file is opened again for a handle in the reopened database. The upper-case name leads to
  // the same table, so the record is found.
  dfafile* reopened = dfaOpen("NUVTEST.DAT", sizeof(Record), 0);
  EXPECT_EQ(value_in(reopened, "kept"), "k");
  EXPECT_EQ(host::storage::count_records("nuvtest.dat"), 1);
}

// ---- inside a transaction that fails (a host call) ----

TEST_F(DataFiles, AKeyClashInsideATransactionIsAnAnswerNotAFailure) {
  insert_into(file_, record("Old", "1"));
  insert_into(file_, record("Taken", "t"));
  ASSERT_TRUE(host::storage::begin().ok());
  dfaSetBlk(file_);
  ASSERT_EQ(dfaAcqLock(nullptr, "Old", 0, DFA_EQUAL, 0), 1);
  Record clash = record("TAKEN", "2");
  EXPECT_EQ(dfaUpdate(&clash), 0);
  dfaRstBlk();
  // The refused update left the transaction usable, so the commit below goes through.
  EXPECT_FALSE(host::storage::transaction_failed());
  EXPECT_TRUE(host::storage::commit().ok());
}

TEST_F(DataFiles, AFailedStatementFailsTheTransactionAndRefusesTheRest) {
  ASSERT_TRUE(host::storage::begin().ok());
  EXPECT_EQ(insert_into(file_, record("Gone", "1")), 1);
  // A statement that cannot run: its table does not exist.
  const host::storage::Sql missing_table("SELECT 1 FROM no_such_table");
  host::storage::Query broken(missing_table);
  // The failed step marks the whole transaction. From here on statements are refused and the
  // commit fails, so "Gone" is lost although its insert returned 1.
  EXPECT_EQ(broken.step(), host::storage::Step::failed);
  EXPECT_TRUE(host::storage::transaction_failed());
  EXPECT_EQ(insert_into(file_, record("Later", "2")), 0);  // refused, not run
  EXPECT_FALSE(host::storage::commit().ok());
  EXPECT_EQ(value_in(file_, "Gone"), "none");
  EXPECT_EQ(value_in(file_, "Later"), "none");
  EXPECT_EQ(host::storage::count_records("nuvtest.dat"), 0);
}

// SQLite rolls a transaction back by itself on some errors (a full disk, an
// I/O error, no memory): the statements after it must not run on their own
// outside any transaction.
TEST_F(DataFiles, ATransactionEndedBySQLiteFailsAndRunsNothingMore) {
  ASSERT_TRUE(host::storage::begin().ok());
  EXPECT_EQ(insert_into(file_, record("Gone", "1")), 1);
  // This goes straight to SQLite, so the host still believes that its transaction is open. Were
  // the next insert run, SQLite would save "Alone" at once on its own; the final count of 0 rules
  // that out.
  ASSERT_EQ(sqlite3_exec(host::storage::db(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(insert_into(file_, record("Alone", "2")), 0);
  EXPECT_TRUE(host::storage::transaction_failed());
  EXPECT_FALSE(host::storage::commit().ok());
  EXPECT_EQ(host::storage::count_records("nuvtest.dat"), 0);
}

TEST_F(DataFiles, ARolledBackTransactionPutsBackTheHandlesAndTheirTables) {
  insert_into(file_, record("First", "1"));
  insert_into(file_, record("Second", "2"));
  dfaSetBlk(file_);
  // First is made current before the transaction begins, which makes it the state the rollback
  // must bring back after Second is acquired inside.
  ASSERT_EQ(dfaAcqLock(nullptr, "First", 0, DFA_EQUAL, 0), 1);
  dfaRstBlk();

  ASSERT_TRUE(host::storage::begin().ok());
  dfafile* created = dfaOpen("nuvlater.dat", sizeof(Record), 0);  // its table is created here
  EXPECT_EQ(insert_into(created, record("Undone", "u")), 1);
  dfaSetBlk(file_);
  ASSERT_EQ(dfaAcqLock(nullptr, "Second", 0, DFA_EQUAL, 0), 1);
  dfaRstBlk();
  dfaClose(other_);
  host::storage::rollback();

  // The current record is First again, the closed file open, and the file
  // opened in the undone transaction has its table again.
  Record rewritten = record("First", "r");
  dfaSetBlk(file_);
  // There is no new acquire here. Were Second still current, giving it the key "First" would clash
  // and return 0.
  EXPECT_EQ(dfaUpdate(&rewritten), 1);
  dfaRstBlk();
  EXPECT_EQ(value_in(file_, "First"), "r");
  EXPECT_EQ(value_in(file_, "Second"), "2");
  EXPECT_EQ(insert_into(other_, record("Open", "o")), 1);
  EXPECT_EQ(value_in(created, "Undone"), "none");
  EXPECT_EQ(insert_into(created, record("Kept", "k")), 1);
  EXPECT_EQ(value_in(created, "Kept"), "k");
}

}  // namespace
