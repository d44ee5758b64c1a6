// lexer.cpp -- the word splitter of scenario lines (see lexer.h).
#include "host/setup/lexer.h"

namespace host::setup {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the escape whose backslash is at LINE[*pos]; advances *pos past it.
std::string decode_escape(std::string_view line, size_t* pos, std::string* out) {
  size_t i = *pos + 1;
  if (i >= line.size()) return "unterminated escape";
  const char c = line[i];
  switch (c) {
    case '\\': out->push_back('\\'); break;
    case '"': out->push_back('"'); break;
    case '\'': out->push_back('\''); break;
    case '?': out->push_back('?'); break;
    case 'a': out->push_back('\a'); break;
    case 'b': out->push_back('\b'); break;
    case 'f': out->push_back('\f'); break;
    case 'n': out->push_back('\n'); break;
    case 'r': out->push_back('\r'); break;
    case 't': out->push_back('\t'); break;
    case 'v': out->push_back('\v'); break;
    case 'x': {
      int value = 0;
      int digits = 0;
      while (digits < 2 && i + 1 < line.size() && hex_value(line[i + 1]) >= 0) {
        value = value * 16 + hex_value(line[++i]);
        ++digits;
      }
      if (digits == 0) return "\\x without hex digits";
      out->push_back(static_cast<char>(value));
      break;
    }
    default:
      if (c >= '0' && c <= '7') {
        int value = c - '0';
        int digits = 1;
        while (digits < 3 && i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '7') {
          value = value * 8 + (line[++i] - '0');
          ++digits;
        }
        if (value > 255) return "octal escape above \\377";
        out->push_back(static_cast<char>(value));
        break;
      }
      return std::string("unknown escape \\") + c;
  }
  *pos = i + 1;
  return "";
}

}  // namespace

std::string lex_line(std::string_view line, std::vector<Word>* words) {
  words->clear();
  size_t pos = 0;
  while (true) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    if (pos >= line.size()) return "";
    Word word;
    const size_t start = pos;
    while (pos < line.size() && !is_blank(line[pos])) {
      if (line[pos] != '"') {
        word.text.push_back(line[pos++]);
        continue;
      }
      word.quoted = true;
      ++pos;
      while (true) {
        if (pos >= line.size()) return "unterminated quote";
        if (line[pos] == '"') {
          ++pos;
          break;
        }
        if (line[pos] == '\\') {
          std::string error = decode_escape(line, &pos, &word.text);
          if (!error.empty()) return error;
        } else {
          word.text.push_back(line[pos++]);
        }
      }
    }
    word.wildcard = line.substr(start, pos - start) == "*";
    words->push_back(std::move(word));
  }
}

}  // namespace host::setup
