// commands.h -- the command table of scenario files.
//
// Every command has a name, the phase in which it may stand (before
// `start`, at any time, or after `start`), and a parser that checks its
// arguments and turns them into an Action, run later by the driver against
// the Runner.  Parsing the whole file before running any of it means a
// malformed file is reported as such (exit 2) before any event is produced.
// The commands are defined in groups: setup_commands.cpp, data_commands.cpp,
// session_commands.cpp and query_commands.cpp.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "host/base/status.h"
#include "host/setup/lexer.h"

namespace scenario {

// The runner reads its lines with the setup library's words and values.
using namespace host::setup;

class Runner;

// What a parsed command does when its turn comes.  Returns an error when the
// host failed under it (the run is then reported as failed).
using Action = std::function<host::Status(Runner&)>;

enum class Phase { setup, any_time, after_start };

// What parsers know of the file so far: setup commands change it.
struct ParseContext {
  int nterms = 8;
  bool started = false;
  // The compiled message file whose options `option` lines override; empty:
  // the values are not checked.
  std::filesystem::path message_file;
};

struct CommandEntry {
  std::string_view name;
  Phase phase;
  // Before `start`, the action is held until the host is open at `start`
  // (seeded records); otherwise it runs in its place.
  bool held_until_start;
  // Checks ARGS (the words after the name) and fills ACTION; may update
  // CONTEXT.  Returns what is wrong with the arguments.
  host::Status (*parse)(const std::vector<Word>& args, ParseContext* context, Action* action);
};

std::span<const CommandEntry> setup_commands();
std::span<const CommandEntry> data_commands();
std::span<const CommandEntry> session_commands();
std::span<const CommandEntry> query_commands();

// The parser of a stored-data line (setup_lines.h): READ checks the words,
// and the action STOREs what they describe.
template <typename Parsed, host::Status (*read)(const std::vector<Word>&, Parsed*),
          host::Status (*store)(const Parsed&)>
host::Status parse_stored_line(const std::vector<Word>& args, ParseContext*, Action* action) {
  Parsed parsed;
  host::Status s = read(args, &parsed);
  if (!s.ok()) return s;
  *action = [parsed](Runner&) { return store(parsed); };
  return host::Status::Ok();
}

// The command named NAME, or null.
const CommandEntry* find_command(std::string_view name);

// Helpers shared by the parsers (with the argument readers of values.h).
// A channel number below CONTEXT.nterms.
host::Status read_channel(const Word& word, const ParseContext& context, int* channel);

}  // namespace scenario
