// module_add_days_test.cpp -- the module's packed-date arithmetic against a
// reference calendar.
//
// add_days.cpp depends only on the host header's types, so it is compiled
// into this test directly.  The reference enumerates every day from
// 1 January 1980 to 31 December 2107 in order, with month lengths from
// std::chrono and a 29th of February in every fourth year from 1980 (no
// century exception, so 2100 has one); the date N days after a date is then
// simply N places further in that list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "module/rules/add_days.cpp"

namespace {

uint16_t pack(unsigned year, unsigned month, unsigned day) {
  return static_cast<uint16_t>((year - 1980) * 512 + month * 32 + day);
}

std::vector<uint16_t> reference_days() {
  std::vector<uint16_t> days;
  for (unsigned year = 1980; year <= 2107; ++year) {
    for (unsigned month = 1; month <= 12; ++month) {
      std::chrono::year_month_day_last last{std::chrono::year{static_cast<int>(year)},
                                            std::chrono::month_day_last{std::chrono::month{month}}};
      unsigned length = static_cast<unsigned>(last.day());
      if (month == 2) {
        length = (year - 1980) % 4 == 0 ? 29 : 28;
      }
      for (unsigned day = 1; day <= length; ++day) {
        days.push_back(pack(year, month, day));
      }
    }
  }
  return days;
}

TEST(ModuleAddDays, MatchesReferenceCalendarFrom1980To2106) {
  const std::vector<uint16_t> days = reference_days();
  const unsigned counts[] = {0, 1, 2, 15, 27, 28, 29, 30, 31, 58, 59, 60, 61, 90, 364, 365, 366, 730, 1461, 10000};
  const uint16_t last_day = pack(2107, 12, 31);
  for (size_t index = 0; index < days.size() && (days[index] >> 9) <= 2106 - 1980; ++index) {
    for (unsigned count : counts) {
      const uint16_t expected = index + count < days.size() ? days[index + count] : last_day;
      ASSERT_EQ(add_days(static_cast<uint16_t>(count), days[index]), expected)
          << "date " << days[index] << " plus " << count;
    }
  }
}

TEST(ModuleAddDays, KnownDates) {
  struct Case {
    unsigned days;
    uint16_t from, to;
  };
  const Case cases[] = {
      {1, pack(2000, 2, 28), pack(2000, 2, 29)},   {1, pack(1999, 2, 28), pack(1999, 3, 1)},
      {1, pack(2100, 2, 28), pack(2100, 2, 29)},   {365, pack(1999, 1, 1), pack(2000, 1, 1)},
      {365, pack(2000, 1, 1), pack(2000, 12, 31)}, {1, pack(1998, 12, 31), pack(1999, 1, 1)},
      {16, pack(1998, 1, 15), pack(1998, 1, 31)},  {30, pack(1998, 3, 1), pack(1998, 3, 31)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(add_days(static_cast<uint16_t>(c.days), c.from), c.to) << c.days << " after " << c.from;
  }
}

// A sum past the last packed date stops at 31 December 2107 instead of
// wrapping round to 1980, which would end a waiting period at once.
TEST(ModuleAddDays, StopsAtTheLastPackedDate) {
  EXPECT_EQ(add_days(365, pack(2107, 6, 1)), pack(2107, 12, 31));
  EXPECT_EQ(add_days(65535, pack(2050, 1, 1)), pack(2107, 12, 31));
  EXPECT_EQ(add_days(1, pack(2107, 12, 30)), pack(2107, 12, 31));
}

// A corrupt stored day past the end of its month counts from the month's
// last day instead of wrapping the sum into the month's bits.
TEST(ModuleAddDays, ADayPastTheEndOfItsMonthCountsFromTheLastDay) {
  struct Case {
    unsigned days;
    uint16_t from, to;
  };
  const Case cases[] = {
      {1, pack(2026, 2, 31), pack(2026, 3, 1)},     {5, pack(2026, 2, 30), pack(2026, 3, 5)},
      {1, pack(2028, 2, 31), pack(2028, 3, 1)},     {10, pack(2026, 4, 31), pack(2026, 5, 10)},
      {30, pack(2026, 11, 31), pack(2026, 12, 30)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(add_days(static_cast<uint16_t>(c.days), c.from), c.to) << c.days << " after " << c.from;
  }
}

}  // namespace
