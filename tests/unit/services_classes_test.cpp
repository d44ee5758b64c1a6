// services_classes_test.cpp -- the in-memory class table keeps every class
// record it handed out where it is when it is reloaded.
#include <gtest/gtest.h>

#include "host/services/classes.h"
#include "host/storage/accounts.h"
#include "tests/support/temp_database.h"

namespace {

using host::services::find_class;
using host::services::load_classes;
using host::storage::ClassInfo;
using host::storage::put_class;

class ClassTable : public TempDatabase {};

TEST_F(ClassTable, ARecordHandedOutStaysWhereItIsAcrossAReload) {
  ASSERT_TRUE(put_class(ClassInfo{"GOLD", false, {"RENAME"}}).ok());
  ASSERT_TRUE(load_classes().ok());
  const clsrec* gold = find_class("GOLD");
  const clsrec* fallback = find_class("DEFAULT");
  ASSERT_NE(gold, nullptr);
  ASSERT_NE(fallback, nullptr);

  ASSERT_TRUE(put_class(ClassInfo{"GOLD", true, {}}).ok());
  ASSERT_TRUE(put_class(ClassInfo{"SILVER", false, {}}).ok());
  ASSERT_TRUE(load_classes().ok());
  EXPECT_EQ(find_class("gold"), gold);
  EXPECT_EQ(find_class("DEFAULT"), fallback);
  EXPECT_NE(gold->flags & CLASS_DAY_BASED, 0);  // reloaded in place
  EXPECT_FALSE(host::services::class_holds_key(gold, "RENAME"));
  EXPECT_NE(find_class("SILVER"), nullptr);
}

}  // namespace
