// lookup_faults_test.cpp -- a look-up whose statement fails answers an
// error, never "none": an account that cannot be read is not an account
// that is not there, and a page of accounts that cannot be read is not the
// end of the list (the console's purge and accounts rely on both).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "host/storage/accounts.h"
#include "host/storage/database.h"
#include "tests/hardening/statement_faults.h"
#include "tests/support/temp_database.h"

namespace hardening {
namespace {

using LookupFaults = TempDatabase;

usracc retired_account(const char* handle) {
  usracc account{};
  std::strncpy(account.handle, handle, sizeof account.handle - 1);
  account.flags = ACCOUNT_RETIRED;
  return account;
}

TEST_F(LookupFaults, AFailedAccountReadIsAnErrorNotNone) {
  ASSERT_TRUE(host::storage::insert_account(retired_account("Bob")).ok());
  std::optional<usracc> account;
  fail_nth_statement(host::storage::db(), 1);
  const host::Status s = host::storage::find_account("Bob", &account);
  EXPECT_TRUE(clear_statement_fault(host::storage::db()));
  EXPECT_FALSE(s.ok());
  EXPECT_FALSE(account.has_value());

  ASSERT_TRUE(host::storage::find_account("Bob", &account).ok());
  EXPECT_TRUE(account.has_value());
  ASSERT_TRUE(host::storage::find_account("Nobody", &account).ok());
  EXPECT_FALSE(account.has_value());
}

TEST_F(LookupFaults, AFailedPageOfAccountsIsAnErrorNotTheEnd) {
  for (const char* handle : {"Amy", "Bea", "Cal"}) {
    ASSERT_TRUE(host::storage::insert_account(retired_account(handle)).ok());
  }
  for (const bool retired_only : {false, true}) {
    std::vector<usracc> page;
    fail_nth_statement(host::storage::db(), 1);
    const host::Status s = host::storage::accounts_after("", 2, retired_only, &page);
    EXPECT_TRUE(clear_statement_fault(host::storage::db()));
    EXPECT_FALSE(s.ok()) << retired_only;
    EXPECT_TRUE(page.empty());

    ASSERT_TRUE(host::storage::accounts_after("", 2, retired_only, &page).ok());
    EXPECT_EQ(page.size(), 2u);
  }
}

}  // namespace
}  // namespace hardening
