// clock.cpp -- today(), now() and their texts.
#include "host/services/clock.h"

#include <cstdio>
#include <ctime>

#include "host/api/host_services.h"
#include "host/services/rotating.h"

namespace host {
namespace {
// Serves the date and time from a stored pair or from the local system time, as this flag says at
// each call. Setting either half switches to the stored pair, and the other half keeps its last
// value; the stored time does not advance by itself.
bool system_clock = false;
uint16_t set_day = services::pack_date(2026, 1, 1);
uint32_t set_seconds = 12 * 3600;

std::tm local_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}
}  // namespace

void set_date(int year, int month, int day) {
  system_clock = false;
  set_day = services::pack_date(year, month, day);
}

void set_time(int hour, int minute, int second) {
  system_clock = false;
  set_seconds = static_cast<uint32_t>(hour * 3600 + minute * 60 + second);
}

void use_system_clock() { system_clock = true; }

namespace services {

uint16_t pack_date(int year, int month, int day) {
  // The year must lie in 1980-2107 to fit its seven bits. 2026-01-01 packs as 46 * 512 + 1 * 32 +
  // 1 = 23585, and later dates give larger numbers.
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

void unpack_date(uint16_t date, int* year, int* month, int* day) {
  *year = 1980 + (date >> 9);
  *month = (date >> 5) & 0x0f;
  *day = date & 0x1f;
}

}  // namespace services
}  // namespace host

uint16_t today(void) {
  if (!host::system_clock) return host::set_day;
  std::tm tm = host::local_now();
  return host::services::pack_date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

uint32_t now(void) {
  if (!host::system_clock) return host::set_seconds;
  std::tm tm = host::local_now();
  return static_cast<uint32_t>(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
}

char* ncdate(uint16_t date) {
  int year, month, day;
  host::services::unpack_date(date, &year, &month, &day);
  return host::services::rotating_format("%02d/%02d/%04d", month, day, year);
}

char* nctime(uint32_t time) {
  // Wraps whole days away, so 90000 becomes 3600 and prints as 01:00:00.
  time %= 86400;
  return host::services::rotating_format("%02u:%02u:%02u", time / 3600, time / 60 % 60, time % 60);
}
