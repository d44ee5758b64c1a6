// key_answers_test.cpp -- the key test (haskey) keeps its answers across
// host calls and forgets them whenever keys or classes are written or a
// write is rolled back.
#include <cstring>

#include "host/api/host_services.h"
#include "host/services/classes.h"
#include "host/storage/accounts.h"
#include "tests/support/temp_database.h"

namespace {

using namespace host::storage;

class KeyAnswers : public TempDatabase {
 protected:
  void SetUp() override {
    TempDatabase::SetUp();
    ASSERT_TRUE(put_class({"DEFAULT", false, {}}).ok());
    ASSERT_TRUE(host::services::load_classes().ok());
    std::strcpy(account_.handle, "Bob");
    std::strcpy(account_.class_name, "DEFAULT");
    usaptr = &account_;
    usrptr = nullptr;
  }
  void TearDown() override {
    usaptr = nullptr;
    TempDatabase::TearDown();
  }

 private:
  usracc account_{};
};

TEST_F(KeyAnswers, AKeyGivenIsSeenAtTheNextTest) {
  EXPECT_EQ(haskey("CHAT"), 0);
  ASSERT_TRUE(give_keys("Bob", {"CHAT"}).ok());
  EXPECT_EQ(haskey("chat"), 1);
  ASSERT_TRUE(erase_keys("Bob").ok());
  EXPECT_EQ(haskey("CHAT"), 0);
}

TEST_F(KeyAnswers, AKeyGivenInAnUndoneCallIsForgotten) {
  EXPECT_EQ(haskey("CHAT"), 0);
  ASSERT_TRUE(begin().ok());
  char list[] = "CHAT";
  ASSERT_EQ(givkey("Bob", list), 1);
  EXPECT_EQ(haskey("CHAT"), 1);
  rollback();
  EXPECT_EQ(haskey("CHAT"), 0);
}

TEST_F(KeyAnswers, AClassGivenAKeyIsSeenOnceReloaded) {
  EXPECT_EQ(haskey("RENAME"), 0);
  ASSERT_TRUE(put_class({"DEFAULT", false, {"RENAME"}}).ok());
  EXPECT_EQ(haskey("RENAME"), 0);  // the classes in use are the loaded ones
  ASSERT_TRUE(host::services::load_classes().ok());
  EXPECT_EQ(haskey("RENAME"), 1);
}

}  // namespace
