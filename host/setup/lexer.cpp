// lexer.cpp -- the word splitter of scenario lines (see lexer.h).
#include "host/setup/lexer.h"

#include "host/base/c_escapes.h"

namespace host::setup {
namespace {

// Walks the line once, with pos as the only cursor: it skips blanks, then builds a word up to the
// next unquoted blank. Inside quotes, blanks are kept and escapes decoded. The first error ends
// the walk and is returned as text.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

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
          std::string error = host::decode_escape(line, &pos, host::kScenarioEscapes, &word.text);
          if (!error.empty()) return error;
        } else {
          word.text.push_back(line[pos++]);
        }
      }
    }
    // Compares the raw source, not the decoded text: a quoted asterisk is three bytes here, so it
    // decodes to * yet is no wildcard.
    word.wildcard = line.substr(start, pos - start) == "*";
    words->push_back(std::move(word));
  }
}

}  // namespace host::setup
