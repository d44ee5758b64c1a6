// fuzz_host.h -- the host that the fuzz targets drive.
//
// The host lives in a temporary directory of its own, /tmp/vidirero-fuzz-*,
// whose file "held" the process keeps locked for its whole life.  The
// directory is removed when the process exits.  A run that crashes or is
// interrupted leaves without the exit handlers (libFuzzer ends it so), so a
// run also removes, when it starts, the directories of earlier runs whose
// lock nobody holds (and those without a lock file in which nothing changed
// for two minutes).
//
// Every input starts from the same seeded state: start_input() shuts the
// module down, closes the host, puts back the database as it was seeded,
// opens the host again and loads a fresh copy of the module, so that what an
// input finds reproduces from that input alone.  The seeded state: three
// accounts, "Fuzzop" (keys RENAME and SYSOP, the privileged key), "Fuzzuser"
// (key RENAME, a registry entry, three messages to him from Target) and
// "Target" (no keys); channel 0 belongs to Fuzzop and channel 1 to Fuzzuser, both
// logged on.  A user whose change re-logged him is logged on again under the
// handle he has now (the account with his password that is not retired).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

inline constexpr int kPrivilegedChannel = 0;
inline constexpr int kPlainChannel = 1;

// Brings the host to the seeded state described above; aborts the process
// when it cannot.  The first call makes the directory and seeds it.
void start_input();
// Ends the input: shuts the module down and aborts when that left memory
// blocks allocated.  (A mail request left open, as when the call that
// closed it was undone, is stored and finished at the next start.)
void finish_input();
// Logs the user of CHANNEL on again when nobody is on it (see above).
// Returns whether somebody is on the channel now.
bool ensure_logged_on(int channel);
// Delivers queued statuses, at most LIMIT of them.
void deliver_statuses(int limit);
// Aborts when the module holds more memory blocks than the forwarding jobs
// of the two channels in use can account for (three blocks each, six).
void check_memory_bounded();

}  // namespace fuzz
