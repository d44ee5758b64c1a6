// services_memory_test.cpp -- stzcpy, the bounded string copy the module
// uses for every fixed field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/api/host_services.h"

namespace {

TEST(Stzcpy, CopiesWhatFitsAndAlwaysEndsTheField) {
  struct Case {
    const char* source;  // null: no source at all
    size_t size;
    const char* expected;
  } cases[] = {
      {"Alice", 8, "Alice"}, {"Alexander", 5, "Alex"}, {"", 4, ""}, {"x", 1, ""}, {nullptr, 8, ""},
  };
  for (const Case& c : cases) {
    char field[8];
    std::memset(field, '#', sizeof field);
    EXPECT_EQ(stzcpy(field, c.source, c.size), field);
    EXPECT_STREQ(field, c.expected) << (c.source != nullptr ? c.source : "(null)") << " into " << c.size;
  }
}

TEST(Stzcpy, ASizeOfZeroTouchesNothing) {
  char field[2] = {'#', '#'};
  EXPECT_EQ(stzcpy(field, "text", 0), field);
  EXPECT_EQ(field[0], '#');
}

}  // namespace
