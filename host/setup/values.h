// values.h -- reading the argument values of scenario commands.
//
// Each reader checks one word and stores its value; on a bad word it
// returns an error naming what was expected, which the parser reports as a
// malformed line.  Nothing here touches the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/status.h"
#include "host/setup/lexer.h"

namespace host::setup {

struct Date {
  int year = 2026, month = 1, day = 1;
};
struct TimeOfDay {
  int hour = 12, minute = 0, second = 0;
};

// ARGS has LOW to HIGH words; otherwise an error giving the count wanted.
host::Status expect_arg_count(const std::vector<Word>& args, size_t low, size_t high);
// A decimal integer in [LOW, HIGH]; WHAT names it in the error.
host::Status read_int(const Word& word, long long low, long long high, std::string_view what, long long* value);
// yes|no or on|off, as the command takes it (TRUE_WORD / FALSE_WORD).
host::Status read_switch(const Word& word, std::string_view true_word, std::string_view false_word, bool* value);
// YYYY-MM-DD, a real calendar day from 1980 to 2107 (what a packed date holds).
host::Status read_date(const Word& word, Date* date);
// HH:MM:SS.
host::Status read_time(const Word& word, TimeOfDay* time);
// A handle: 1 to 29 bytes (it must fit a 30-byte field with its NUL).
host::Status read_handle(const Word& word, std::string* handle);
// hex:HH... with an even number of hex digits, as bytes.
host::Status read_hex_body(const Word& word, std::string* bytes);
// A comma-separated list of keys (empty items are not allowed).
host::Status read_key_list(std::string_view text, std::vector<std::string>* keys);
// An unsigned hexadecimal 0xHHHH up to HIGH.
host::Status read_hex_flags(std::string_view text, uint32_t high, uint32_t* value);

// Splits a `key=value` word at its first `=`.  False when the word has no
// `=` or begins with one.
bool split_key_value(const Word& word, std::string* key, std::string* value);

}  // namespace host::setup
