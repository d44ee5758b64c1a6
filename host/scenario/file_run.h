// file_run.h -- runs one scenario file from reading to clean-up.
//
// The file is read and checked whole first (a malformed file runs nothing),
// then run in a fresh temporary directory, which is the working directory
// and the host's data directory for the file, and removed afterwards unless
// options.keep.  Each command's events are checked against its
// expectation; the first mismatch ends the file, except with options.print,
// which writes every command with the events it produced and goes on.
#pragma once

#include <filesystem>

#include "host/scenario/runner.h"

namespace scenario {

enum ExitCode { kPassed = 0, kFailed = 1, kMalformed = 2 };

// Runs FILE with OPTIONS; reports on stdout (print) and stderr (faults).
// REQUIRES: nothing of the host is open (each file opens and closes it).
ExitCode run_file(const std::filesystem::path& file, const RunOptions& options);

}  // namespace scenario
