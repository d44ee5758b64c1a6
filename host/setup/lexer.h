// lexer.h -- splits one line of a scenario file into words.
//
// Words are separated by blanks or tabs.  Double quotes, anywhere in a word,
// open a quoted stretch in which blanks are kept and C escapes are decoded
// (\\ \" \' \? \a \b \f \n \r \t \v, \xHH and octal \ooo); outside quotes
// every byte stands as written.  So `"Bob the Great"` is one word, and so is
// `old="A B"` (text `old=A B`).  A word is a wildcard when it is exactly an
// unquoted `*`.  The commands, the expectations and the rendered events all
// go through this one lexer, so that they are compared word by word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::setup {

struct Word {
  std::string text;       // the decoded text
  bool quoted = false;    // some part of it was written in quotes
  bool wildcard = false;  // an unquoted `*`
};

// Splits LINE into WORDS.  Returns an empty string on success, otherwise
// what is wrong (an unterminated quote, a bad escape); WORDS is then
// unspecified.
std::string lex_line(std::string_view line, std::vector<Word>* words);

}  // namespace host::setup
