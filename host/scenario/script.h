// script.h -- a scenario file read into steps, checked before it runs.
//
// Each command line becomes a Step holding its parsed action and the `>`
// lines under it (its expectation).  Comment and blank lines are kept as
// steps without a command, so that --print can write the file back with
// the events in place of the expectations.  Reading fails on the first
// malformed line: an unknown command, a bad argument, a command in the
// wrong phase (a setup command after `start`, a command that needs the
// module before it), or a `>` line that is not directly under a command.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/status.h"
#include "host/scenario/commands.h"
#include "host/scenario/matcher.h"

namespace scenario {

struct Step {
  int line = 0;
  std::string text;                       // the line as written
  const CommandEntry* command = nullptr;  // null: a comment or a blank line
  Action action;
  Expectation expectation;
};

// Reads CONTENT into STEPS, checking `option` values against MESSAGE_FILE
// (the compiled message file; empty: unchecked).  On a malformed line
// returns what is wrong and sets *ERROR_LINE to its number.
host::Status read_script(std::string_view content, const std::filesystem::path& message_file, std::vector<Step>* steps,
                         int* error_line);

}  // namespace scenario
