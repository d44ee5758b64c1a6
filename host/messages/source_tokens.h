// source_tokens.h -- INTERNAL. Splits one line of a message source into
// words and quoted strings (see source_parser.h for the syntax).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::messages {

struct SourceToken {
  std::string text;  // a bare word, or a quoted string with escapes applied
  bool quoted = false;
};

// Splits LINE into tokens, dropping a '#' comment.  Returns the tokens, or
// nullopt with *FAULT set when a string is unterminated or holds a bad escape.
std::optional<std::vector<SourceToken>> tokenize_source_line(std::string_view line, std::string* fault);

}  // namespace host::messages
