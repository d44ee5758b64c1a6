// clock.h -- INTERNAL. The host's clock: a set date and time (scenarios,
// tests) or the system clock (the board).
#pragma once

#include <cstdint>

namespace host {

// Sets the clock to a fixed date and time, and back to the system clock
// (the board follows the system clock).
void set_date(int year, int month, int day);
void set_time(int hour, int minute, int second);
void use_system_clock();

}  // namespace host

namespace host::services {

// Packs a calendar date: years since 1980 in bits 9-15, month 5-8, day 0-4.
uint16_t pack_date(int year, int month, int day);
void unpack_date(uint16_t date, int* year, int* month, int* day);

}  // namespace host::services
