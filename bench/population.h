// population.h -- the seeded databases the benchmarks run against.
//
// A population of size N is one board database holding N accounts
// (U0000000 ...), N stored messages spread over them, N last_change records
// and N key records.  It is built once, in bulk (one transaction, records
// written directly with one fixed password hash), under the benchmark data
// directory, and reused by later runs; the benchmarks keep its size as it
// was by undoing their own additions.
#pragma once

#include <filesystem>
#include <string>

#include "host/base/status.h"

namespace bench {

// The handle of seeded account number INDEX ("U0000042").
std::string seeded_handle(long long index);

// Where the populations are kept from now on (default: the bench-data
// directory of the build).
void set_population_root(const std::filesystem::path& root);

// The data directory of the population of SIZE, built when missing.
// REQUIRES: the host is closed; leaves it closed.
host::Status population_dir(long long size, std::filesystem::path* dir);

}  // namespace bench
