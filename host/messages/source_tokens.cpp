// source_tokens.cpp -- the word and string syntax of message sources.
#include "host/messages/source_tokens.h"

#include "host/base/c_escapes.h"

namespace host::messages {
namespace {

// Counting '\r' as a blank lets files with CRLF line ends parse like those with plain newlines.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads the quoted string that starts at LINE[*AT] (the opening quote) and
// advances *AT past its closing quote.
std::optional<std::string> read_quoted(std::string_view line, std::size_t* at, std::string* fault) {
  std::string text;
  std::size_t i = *at + 1;
  while (i < line.size() && line[i] != '"') {
    const char c = line[i];
    if (c == '\0') {
      *fault = "a NUL byte is not allowed: texts end at a NUL";
      return std::nullopt;
    }
    if (c != '\\') {
      text += c;
      ++i;
    } else if (i + 1 >= line.size()) {
      // A backslash as the last character has nothing to escape; leaving the loop here makes the
      // check below report the string as unterminated.
      break;
    } else if (std::string escape_fault = decode_escape(line, &i, kMessageSourceEscapes, &text);
               !escape_fault.empty()) {
      *fault = escape_fault;
      return std::nullopt;
    }
  }
  // The loop ends either on the closing quote or at the end of the line, so a string can never run
  // on to the next line.
  if (i >= line.size() || line[i] != '"') {
    *fault = "unterminated string";
    return std::nullopt;
  }
  *at = i + 1;
  return text;
}

}  // namespace

// A fault drops the tokens already read from the line, so the caller never acts on half a line. A
// blank or comment-only line gives an empty list, which is not a fault.
std::optional<std::vector<SourceToken>> tokenize_source_line(std::string_view line, std::string* fault) {
  std::vector<SourceToken> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (is_blank(line[i])) {
      ++i;
    } else if (line[i] == '#') {
      break;
    } else if (line[i] == '"') {
      auto text = read_quoted(line, &i, fault);
      if (!text) return std::nullopt;
      tokens.push_back({std::move(*text), true});
    } else {
      // A quote or '#' ends a word even without a blank before it: ab"cd"#x gives the word ab and
      // the string cd.
      const std::size_t start = i;
      while (i < line.size() && !is_blank(line[i]) && line[i] != '"' && line[i] != '#') ++i;
      tokens.push_back({std::string(line.substr(start, i - start)), false});
    }
  }
  return tokens;
}

}  // namespace host::messages
