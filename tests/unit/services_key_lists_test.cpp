// services_key_lists_test.cpp -- the key list a handle change carries from
// the old handle to the new one (alclst, then givkey): every key goes
// across, however many and however long, and the list is the module's to
// return.
#include <cstdio>
#include <string>
#include <vector>

#include "host/api/host_services.h"
#include "host/services/memory.h"
#include "host/storage/accounts.h"
#include "tests/support/temp_database.h"

namespace {

using namespace host::storage;

class KeyLists : public TempDatabase {};

TEST_F(KeyLists, EveryKeyGoesAcrossHoweverManyAndLong) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  std::vector<std::string> many{"USE"};
  for (int n = 1; n <= 120; ++n) {
    char key[16];
    std::snprintf(key, sizeof key, "K%011d", n);
    many.emplace_back(key);
  }
  const Case cases[] = {
      {"none", {}},
      {"one", {"USE"}},
      {"121 keys of up to 12 characters", many},
      {"one key longer than a kilobyte", {std::string(1500, 'L'), "USE"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    const std::string from = "Old" + std::to_string(round);
    const std::string to = "New" + std::to_string(round++);
    ASSERT_TRUE(give_keys(from, c.keys).ok()) << c.what;
    const size_t blocks = host::outstanding_blocks();
    char* list = alclst(from.c_str());
    ASSERT_NE(list, nullptr) << c.what;
    EXPECT_EQ(host::outstanding_blocks(), blocks + 1) << c.what << ": the list is a block of alcmem";
    EXPECT_EQ(givkey(to.c_str(), list), 1) << c.what;
    galfree(list);
    EXPECT_EQ(keys_of(to), keys_of(from)) << c.what;
    EXPECT_EQ(keys_of(to).size(), c.keys.size()) << c.what;
  }
}

}  // namespace
