// script.cpp -- reading and checking a scenario file (see script.h).
#include "host/scenario/script.h"

namespace scenario {
namespace {

using host::Status;

// Stripping `\r` lets files with CRLF line ends read like those with LF. The result is a view into
// TEXT and lives no longer than it does.
std::string_view trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Quoting turns a marker into ordinary text: `> none` expects no events, while `> "none"` is an
// event line to match.
bool is_bare(const Word& word, std::string_view text) { return !word.quoted && word.text == text; }

// Adds the `>` line TEXT (after the `>`) to EXPECTATION.
Status add_expectation(std::string_view text, int line, Expectation* expectation) {
  ExpectedEvent event;
  event.line = line;
  event.text = std::string(trim(text));
  std::string error = lex_line(event.text, &event.words);
  if (!error.empty()) return Status::Error(error);
  if (event.words.empty()) return Status::Error("empty expectation line");
  // Both checks come before the line is sorted by kind, so nothing at all, not even a second
  // marker, can follow `none` or `...`.
  if (expectation->none) return Status::Error("'> none' must be the only expectation line");
  if (expectation->allow_more) return Status::Error("'> ...' must be the last expectation line");
  // Set for markers too: a lone `> ...` leaves the event list empty, yet the command does have an
  // expectation.
  expectation->checked = true;
  if (event.words.size() == 1 && is_bare(event.words[0], "none")) {
    if (!expectation->events.empty()) return Status::Error("'> none' must be the only expectation line");
    expectation->none = true;
  } else if (event.words.size() == 1 && is_bare(event.words[0], "...")) {
    expectation->allow_more = true;
  } else {
    expectation->events.push_back(std::move(event));
  }
  return Status::Ok();
}

// The started flag is set when `start` is parsed, not when it runs, so a misplaced command is
// found while reading, before any step executes.
Status check_phase(const CommandEntry& command, const ParseContext& context) {
  if (command.phase == Phase::setup && context.started)
    return Status::Error("'" + std::string(command.name) + "' is a setup command and must stand before start");
  if (command.phase == Phase::after_start && !context.started)
    return Status::Error("'" + std::string(command.name) + "' can only come after start");
  return Status::Ok();
}

Status read_command(std::string_view text, ParseContext* context, Step* step) {
  std::vector<Word> words;
  std::string error = lex_line(text, &words);
  if (!error.empty()) return Status::Error(error);
  // A quoted first word is not taken as a command name; the lookup gets an empty name instead, and
  // the error still shows the word.
  step->command = find_command(words[0].quoted ? std::string_view() : std::string_view(words[0].text));
  if (step->command == nullptr) return Status::Error("unknown command '" + words[0].text + "'");
  Status s = check_phase(*step->command, *context);
  if (!s.ok()) return s;
  // The parse functions count and index arguments only, so the command name must be gone before
  // they see the list.
  words.erase(words.begin());
  s = step->command->parse(words, context, &step->action);
  if (!s.ok()) return Status::Error(std::string(step->command->name) + ": " + s.message());
  return Status::Ok();
}

}  // namespace

Status read_script(std::string_view content, const std::filesystem::path& message_file, std::vector<Step>* steps,
                   int* error_line) {
  steps->clear();
  ParseContext context;
  context.message_file = message_file;
  // The step whose expectation block is open: the last command, as long as
  // only `>` lines and comments have followed it.
  long open_step = -1;
  int line = 0;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t end = content.find('\n', pos);
    // The last line may lack its newline. One that has it produces no extra blank step, since pos
    // then equals the size and the loop ends.
    if (end == std::string_view::npos) end = content.size();
    const std::string_view raw = content.substr(pos, end - pos);
    pos = end + 1;
    *error_line = ++line;
    const std::string_view text = trim(raw);
    if (!text.empty() && text[0] == '>') {
      if (open_step < 0) return Status::Error("'>' line not directly under a command");
      Status s = add_expectation(text.substr(1), line, &(*steps)[static_cast<size_t>(open_step)].expectation);
      if (!s.ok()) return s;
      continue;
    }
    Step step;
    step.line = line;
    // Keeps the indentation but drops trailing blanks. On a blank line the search returns npos,
    // and npos + 1 wraps to 0, which gives an empty text.
    step.text = std::string(raw.substr(0, raw.find_last_not_of(" \t\r") + 1));
    if (text.empty()) {
      // A blank line closes the block, but a comment leaves open_step alone, so `>` lines after a
      // comment still belong to the command above it.
      open_step = -1;
    } else if (text[0] != '#') {
      Status s = read_command(text, &context, &step);
      if (!s.ok()) return s;
      // The size before push_back is the index this step is about to get.
      open_step = static_cast<long>(steps->size());
    }
    steps->push_back(std::move(step));
  }
  return Status::Ok();
}

}  // namespace scenario
