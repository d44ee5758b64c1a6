// signup_rules_test.cpp -- whether a handle is free for a sign-up: one
// that is taken or reserved is not, and neither is one whose account
// cannot be looked up (a storage fault is no free handle).
#include "host/server/logon/signup_rules.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "host/storage/datafiles.h"
#include "tests/support/temp_database.h"

namespace {

using host::server::handle_free;
using SignupRules = TempDatabase;

TEST_F(SignupRules, AHandleThatCannotBeLookedUpIsNotFree) {
  std::string why;
  EXPECT_TRUE(handle_free("Newcomer", &why)) << why;
  const std::string drop = "DROP TABLE " + host::storage::table_for(host::storage::kAccountFile);
  ASSERT_EQ(sqlite3_exec(host::storage::db(), drop.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(handle_free("Newcomer", &why));
  EXPECT_EQ(why, "The board cannot check that handle now; please try again later.");
}

}  // namespace
