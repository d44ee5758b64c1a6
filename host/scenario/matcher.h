// matcher.h -- does what a command produced meet its expectations?
//
// An expectation block is the `>` lines under a command: either `> none`
// (no event at all), or event lines that must equal the produced events one
// by one and in order, optionally ending in `> ...` (further events
// allowed).  Lines are compared word by word after lexing both sides the
// same way (lexer.h), so quoting that decodes to the same text matches.  An
// unquoted `*` matches any one word; hex digits in hex:HH... and 0xHHHH
// words compare without regard to case.
#pragma once

#include <string>
#include <vector>

#include "host/setup/lexer.h"

namespace scenario {

// The runner reads its lines with the setup library's words and values.
using namespace host::setup;

struct ExpectedEvent {
  int line = 0;      // line number in the scenario file
  std::string text;  // as written, after the `>`
  std::vector<Word> words;
};

struct Expectation {
  bool checked = false;     // the command had `>` lines
  bool none = false;        // `> none`
  bool allow_more = false;  // ended with `> ...`
  std::vector<ExpectedEvent> events;
};

// True when EVENTS (rendered event lines) meet EXPECTATION.  An unchecked
// expectation is always met.
bool expectation_met(const Expectation& expectation, const std::vector<std::string>& events);

}  // namespace scenario
