// source_tokens.cpp -- the word and string syntax of message sources.
#include "host/messages/source_tokens.h"

namespace host::messages {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the quoted string that starts at LINE[*AT] (the opening quote) and
// advances *AT past its closing quote.
std::optional<std::string> read_quoted(std::string_view line, std::size_t* at, std::string* fault) {
  std::string text;
  std::size_t i = *at + 1;
  while (i < line.size() && line[i] != '"') {
    char c = line[i++];
    if (c == '\0') {
      *fault = "a NUL byte is not allowed: texts end at a NUL";
      return std::nullopt;
    }
    if (c != '\\') {
      text += c;
      continue;
    }
    if (i >= line.size()) break;
    const char e = line[i++];
    switch (e) {
      case '\\': text += '\\'; break;
      case '"': text += '"'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'a': text += '\a'; break;
      case 'x': {
        const int high = i < line.size() ? hex_value(line[i]) : -1;
        const int low = i + 1 < line.size() ? hex_value(line[i + 1]) : -1;
        if (high < 0 || low < 0) {
          *fault = "\\x needs two hexadecimal digits";
          return std::nullopt;
        }
        if (high == 0 && low == 0) {
          *fault = "\\x00 is not allowed: texts end at a NUL";
          return std::nullopt;
        }
        text += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        *fault = std::string("unknown escape \\") + e;
        return std::nullopt;
    }
  }
  if (i >= line.size()) {
    *fault = "unterminated string";
    return std::nullopt;
  }
  *at = i + 1;
  return text;
}

}  // namespace

std::optional<std::vector<SourceToken>> tokenize_source_line(std::string_view line,
                                                             std::string* fault) {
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
      const std::size_t start = i;
      while (i < line.size() && !is_blank(line[i]) && line[i] != '"' && line[i] != '#') ++i;
      tokens.push_back({std::string(line.substr(start, i - start)), false});
    }
  }
  return tokens;
}

}  // namespace host::messages
