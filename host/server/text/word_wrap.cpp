// word_wrap.cpp -- wrapping text at word boundaries (see word_wrap.h).
#include "host/server/text/word_wrap.h"

namespace host::server {
namespace {

constexpr char kEscape = '\x1b';

bool continues_utf8(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// The length of the escape sequence at TEXT[AT] (an ESC there): ESC [ ...
// final byte, ESC O and one byte, or ESC and one byte.
size_t escape_length(std::string_view text, size_t at) {
  if (at + 1 >= text.size()) return 1;
  const char kind = text[at + 1];
  if (kind == 'O') return at + 2 < text.size() ? 3 : 2;
  if (kind != '[') return 2;
  size_t end = at + 2;
  while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
  return end < text.size() ? end - at + 1 : text.size() - at;
}

// The end of the character or zero-width piece at TEXT[AT], and its width.
size_t piece_end(std::string_view text, size_t at, int* columns) {
  if (text[at] == kEscape) {
    *columns = 0;
    return at + escape_length(text, at);
  }
  *columns = is_control(text[at]) ? 0 : 1;
  size_t end = at + 1;
  while (end < text.size() && continues_utf8(text[end])) ++end;
  return end;
}

bool ends_word(char c) { return c == ' ' || c == '\n' || c == '\r'; }

}  // namespace

void WordWrap::place(std::string_view word, int word_columns, int blanks, std::string* out) {
  if (column_ + blanks + word_columns <= width_) {
    out->append(static_cast<size_t>(blanks), ' ');
    *out += word;
    column_ += blanks + word_columns;
    return;
  }
  if (column_ > 0) {
    *out += '\n';
    column_ = 0;
  }
  // A word longer than a line: as many letters on each line as fit.
  for (size_t at = 0; at < word.size();) {
    int columns = 0;
    const size_t end = piece_end(word, at, &columns);
    if (column_ + columns > width_) {
      *out += '\n';
      column_ = 0;
    }
    out->append(word.substr(at, end - at));
    column_ += columns;
    at = end;
  }
}

std::string WordWrap::wrap(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  int blanks = 0;  // before the next word
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == ' ') {
      ++blanks;
      ++at;
      continue;
    }
    if (c == '\n' || c == '\r') {
      keep_blanks(blanks, &out);
      blanks = 0;
      out += c;
      column_ = 0;
      ++at;
      continue;
    }
    size_t end = at;
    int word_columns = 0;
    while (end < text.size() && !ends_word(text[end])) {
      int columns = 0;
      end = piece_end(text, end, &columns);
      word_columns += columns;
    }
    place(text.substr(at, end - at), word_columns, blanks, &out);
    blanks = 0;
    at = end;
  }
  keep_blanks(blanks, &out);  // a prompt's
  return out;
}

void WordWrap::keep_blanks(int blanks, std::string* out) {
  const int room = width_ - column_;
  const int kept = blanks < room ? blanks : room;
  out->append(static_cast<size_t>(kept), ' ');
  column_ += kept;
}

std::vector<std::string> wrapped_lines(std::string_view text, int width) {
  WordWrap wrap(width);
  const std::string wrapped = wrap.wrap(text);
  std::vector<std::string> lines;
  size_t begin = 0;
  for (size_t end; (end = wrapped.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(wrapped.substr(begin, end - begin));
  }
  lines.push_back(wrapped.substr(begin));
  return lines;
}

}  // namespace host::server
