// console_words.h -- INTERNAL. Reading what the sysop types after a console
// command: handles (quoted when they hold blanks, or not), numbers and
// amounts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::server {

// The words of TEXT: runs of non-blanks, or double-quoted text with its
// blanks.  False when a quote is not closed.
bool split_words(std::string_view text, std::vector<std::string>* words);

// The one handle given after a command: the rest of the line, quoted or
// not, without blanks around it.
std::string one_handle(std::string_view rest);

// A handle followed by one more word: the last word is *VALUE, the words
// before it, joined by one blank, the handle (so `credits Alice Paying 50`
// and `credits "Alice Paying" 50` say the same).  False when there are not
// two words or a quote is not closed.
bool handle_then_value(std::string_view rest, std::string* handle, std::string* value);

// Whether TEXT is WORD (lower case), in any case: "yes", "cancel".
bool is_word(std::string_view text, std::string_view word);

// An amount: "N" sets, "+N" adds, "-N" takes away, N a whole number.
struct Amount {
  long long number = 0;
  int sign = 0;  // 0: set to number; +1: add it; -1: take it away
};
// Reads TEXT into *AMOUNT; false when it is not an amount or its number is
// above kLargestAmount (beyond every count the board keeps).
inline constexpr long long kLargestAmount = 1'000'000'000'000;
bool read_amount(std::string_view text, Amount* amount);
// AMOUNT applied to NOW.
long long applied(const Amount& amount, long long now);

}  // namespace host::server
