// storage_accounts_test.cpp -- accounts, classes, key records and cross
// references as the host's own code sees them.
#include <cstring>
#include <string>
#include <vector>

#include "host/storage/accounts.h"
#include "tests/support/temp_database.h"

namespace {

using namespace host::storage;

// The record starts zeroed and strncpy leaves the last byte alone, so the handle always ends in a
// zero; a longer one is cut.
usracc account_named(const char* handle, int credits = 0) {
  usracc account{};
  std::strncpy(account.handle, handle, sizeof account.handle - 1);
  account.credits = credits;
  return account;
}

using Accounts = TempDatabase;

// The whole handle must match: "Bob" does not find "Bob the Great".
TEST_F(Accounts, AreFoundByHandleIgnoringCase) {
  ASSERT_TRUE(insert_account(account_named("Bob the Great", 5)).ok());
  auto found = read_account("BOB THE GREAT");
  ASSERT_TRUE(found.has_value());
  EXPECT_STREQ(found->handle, "Bob the Great");
  EXPECT_EQ(found->credits, 5);
  EXPECT_FALSE(read_account("Bob").has_value());
}

// Pages in handle order (case ignored), all accounts or only the retired
// ones (retired set, active clear: an active account keeps its handle).
TEST_F(Accounts, ArePagedInHandleOrderAllOrOnlyTheRetired) {
  struct Stored {
    const char* handle;
    uint16_t flags;
  };
  // Stored out of order and in mixed case: ignoring case gives Amy, Bea, cal, dan, Eve, while
  // plain byte order would put Eve before cal. The account cal has both flags and so does not
  // count as retired.
  const Stored stored[] = {{"dan", ACCOUNT_RETIRED},
                           {"Amy", ACCOUNT_ACTIVE},
                           {"cal", ACCOUNT_RETIRED | ACCOUNT_ACTIVE},
                           {"Bea", ACCOUNT_RETIRED},
                           {"Eve", 0}};
  for (const Stored& s : stored) {
    usracc account = account_named(s.handle);
    account.flags = s.flags;
    ASSERT_TRUE(insert_account(account).ok());
  }
  // The page starts strictly after the given handle, which may be spelled in another case; an
  // empty one starts at the beginning.
  const auto handles = [](std::string_view after, size_t count, bool retired_only) {
    std::vector<usracc> page;
    EXPECT_TRUE(accounts_after(after, count, retired_only, &page).ok());
    std::vector<std::string> result;
    for (const usracc& a : page) result.emplace_back(a.handle);
    return result;
  };
  EXPECT_EQ(handles("", 2, false), (std::vector<std::string>{"Amy", "Bea"}));
  EXPECT_EQ(handles("BEA", 2, false), (std::vector<std::string>{"cal", "dan"}));
  EXPECT_EQ(handles("dan", 2, false), (std::vector<std::string>{"Eve"}));
  EXPECT_EQ(handles("", 5, true), (std::vector<std::string>{"Bea", "dan"}));
  // The count applies to the accounts that pass the filter: cal is skipped and dan still fills the
  // page of one.
  EXPECT_EQ(handles("Bea", 1, true), (std::vector<std::string>{"dan"}));
}

TEST_F(Accounts, InsertRefusesAnExistingHandleWriteReplaces) {
  ASSERT_TRUE(insert_account(account_named("Bob", 1)).ok());
  EXPECT_FALSE(insert_account(account_named("BOB", 2)).ok());
  EXPECT_EQ(read_account("bob")->credits, 1);
  // Writing replaces the whole record, including the spelling of the handle, so the list below
  // shows one "BOB".
  ASSERT_TRUE(write_account(account_named("BOB", 3)).ok());
  EXPECT_EQ(read_account("bob")->credits, 3);
  EXPECT_EQ(account_handles(), std::vector<std::string>{"BOB"});
}

TEST_F(Accounts, AReservedHandleIsTakenUntilReleased) {
  ASSERT_TRUE(reserve_handle("Bob Monthly").ok());
  EXPECT_TRUE(is_reserved("BOB MONTHLY"));
  EXPECT_FALSE(insert_account(account_named("bob monthly")).ok());
  // Writing normally replaces or creates, but a reservation stops it too.
  EXPECT_FALSE(write_account(account_named("Bob Monthly")).ok());
  // The module sees it through the account file: taken, and no insert.
  usracc record = account_named("BOB MONTHLY");
  // Makes the account file current for the dfa calls that follow; dfaRstBlk puts the previous one
  // back.
  dfaSetBlk(accbb);
  EXPECT_EQ(dfaQuery("bob monthly", 0, DFA_EXISTS), 1);
  EXPECT_EQ(dfaInsert(&record), 0);
  dfaRstBlk();
  EXPECT_FALSE(read_account("Bob Monthly").has_value());

  bool was_reserved = false;
  ASSERT_TRUE(unreserve_handle("bob monthly", &was_reserved).ok());
  EXPECT_TRUE(was_reserved);
  // Releasing a handle that is not reserved still succeeds; only the flag tells the difference. It
  // is true from the first call, so the second must set it to false itself.
  ASSERT_TRUE(unreserve_handle("bob monthly", &was_reserved).ok());
  EXPECT_FALSE(was_reserved);
  EXPECT_TRUE(insert_account(account_named("Bob Monthly")).ok());
}

// is_reserved keeps its answers: each must follow every change of the
// table, also one that a rollback undoes.
TEST_F(Accounts, KeptReservationAnswersFollowEveryChange) {
  // Asking before the reservation matters: it gives the function a "no" to keep, which the next
  // step must overturn.
  EXPECT_FALSE(is_reserved("Carol"));
  ASSERT_TRUE(reserve_handle("CAROL").ok());
  EXPECT_TRUE(is_reserved("carol"));

  ASSERT_TRUE(begin().ok());
  bool was_reserved = false;
  ASSERT_TRUE(unreserve_handle("Carol", &was_reserved).ok());
  // Asked inside the transaction so that a "no" is kept which the rollback makes wrong; without
  // this question the stale answer would go untested. The Dave half does the same with a "yes".
  EXPECT_FALSE(is_reserved("Carol"));
  rollback();
  EXPECT_TRUE(is_reserved("Carol"));

  ASSERT_TRUE(begin().ok());
  ASSERT_TRUE(reserve_handle("Dave").ok());
  EXPECT_TRUE(is_reserved("dave"));
  rollback();
  EXPECT_FALSE(is_reserved("Dave"));
}

TEST_F(Accounts, EraseReportsWhetherThereWasOne) {
  ASSERT_TRUE(write_account(account_named("Ann")).ok());
  ASSERT_TRUE(write_account(account_named("Bob")).ok());
  EXPECT_TRUE(erase_account("ANN"));
  EXPECT_FALSE(erase_account("Ann"));
  EXPECT_EQ(account_handles(), std::vector<std::string>{"Bob"});
}

TEST_F(Accounts, ClassesKeepTheirFlagAndKeys) {
  ASSERT_TRUE(put_class({"PAYING", true, {"RENAME", "CHAT"}}).ok());
  ASSERT_TRUE(put_class({"DEFAULT", false, {}}).ok());
  // The differently spelled name hits the same class. Its spelling and key list are replaced, not
  // merged, so CHAT is gone.
  ASSERT_TRUE(put_class({"paying", true, {"RENAME"}}).ok());  // replaces
  std::vector<ClassInfo> classes = all_classes();
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes[0].name, "DEFAULT");
  EXPECT_FALSE(classes[0].day_based);
  EXPECT_EQ(classes[1].name, "paying");
  EXPECT_TRUE(classes[1].day_based);
  EXPECT_EQ(classes[1].keys, std::vector<std::string>{"RENAME"});
}

TEST_F(Accounts, KeysAreHeldPerHandleIgnoringCase) {
  EXPECT_FALSE(has_key_record("Bob"));
  ASSERT_TRUE(create_key_record("Bob").ok());
  EXPECT_TRUE(has_key_record("BOB"));
  // A key record can exist without keys, so an empty list does not mean there is no record.
  EXPECT_TRUE(keys_of("Bob").empty());
  // "rename" repeats RENAME in another case and the empty key is skipped, so four entries leave
  // two keys, listed in name order rather than as given.
  ASSERT_TRUE(give_keys("bob", {"SYSOP", "RENAME", "rename", ""}).ok());
  EXPECT_EQ(keys_of("BOB"), (std::vector<std::string>{"RENAME", "SYSOP"}));
  EXPECT_TRUE(holds_key("Bob", "sysop"));
  EXPECT_FALSE(holds_key("Ann", "SYSOP"));
  ASSERT_TRUE(give_keys("Ann", {"CHAT"}).ok());  // creates Ann's key record
  EXPECT_TRUE(has_key_record("Ann"));
}

TEST_F(Accounts, CrossReferencesAndErasure) {
  ASSERT_TRUE(give_keys("Bob", {"SYSOP"}).ok());
  ASSERT_TRUE(add_cross_reference("Bob").ok());
  ASSERT_TRUE(add_cross_reference("BOB").ok());  // again: no duplicate, no error
  EXPECT_TRUE(has_cross_reference("bob"));
  // One call removes the keys, the key record and the cross reference together.
  ASSERT_TRUE(erase_keys("BOB").ok());
  EXPECT_FALSE(has_cross_reference("Bob"));
  EXPECT_FALSE(has_key_record("Bob"));
  EXPECT_TRUE(keys_of("Bob").empty());
}

}  // namespace
