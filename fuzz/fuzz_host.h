// fuzz_host.h -- the host that the fuzz targets drive: opened once per
// process in a fresh temporary directory, with the module loaded, a few
// seeded accounts and mail, and the board's usual options.
//
// Channel 0 belongs to a holder of the privileged key ("Fuzzop"), channel 1
// to a plain user ("Fuzzuser"); both are logged on again whenever an input
// has left them off line (a change re-logs its user).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

inline constexpr int kPrivilegedChannel = 0;
inline constexpr int kPlainChannel = 1;

// Opens the host once; aborts the process when it cannot.
void open_host_once();
// Logs the fixed user of CHANNEL on again when nobody is on it.
void ensure_logged_on(int channel);
// Delivers queued statuses, at most LIMIT of them.
void deliver_statuses(int limit);
// Aborts when the module holds more memory blocks than its forwarding jobs
// can account for (three per channel).
void check_memory_bounded();

}  // namespace fuzz
