// values.cpp -- argument readers of scenario commands (see values.h).
#include "host/setup/values.h"

#include <charconv>
#include <cstdio>

namespace host::setup {
namespace {

// Converts single words or bare texts into checked numbers, dates, times, handles, key lists and
// byte strings. The readers share one pattern: parse the entire text, refuse leftovers and values
// out of range, and return an error that quotes the input. The scalar readers assign their output
// only on success, while the list and byte readers clear theirs and fill it as they go, so it may
// be partial after an error.
host::Status bad(std::string_view what, const Word& word) {
  return host::Status::Error(std::string("bad ") + std::string(what) + " '" + word.text + "'");
}

bool all_digits(std::string_view text) {
  // Without this test an empty text would pass, as the loop would find nothing to refuse.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int days_in_month(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap only when divisible by 400: 2000 has a 29 February, 2100 does not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month must already be known to be 1 to 12, as it indexes the table.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads the fixed-width decimal fields of TEXT separated by SEPARATOR.
bool read_fields(std::string_view text, char separator, const std::vector<size_t>& widths, std::vector<int>* fields) {
  size_t pos = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != separator) return false;
      ++pos;
    }
    // substr stops at the end of the text, so a field cut short shows up as a wrong size. In
    // 2024-2-29 the second field is read as "2-" and fails the digit test.
    const std::string_view part = text.substr(pos, widths[i]);
    if (part.size() != widths[i] || !all_digits(part)) return false;
    int value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    fields->push_back(value);
    pos += widths[i];
  }
  // Refuses anything after the last field, such as 2024-02-291.
  return pos == text.size();
}

}  // namespace

host::Status expect_arg_count(const std::vector<Word>& args, size_t low, size_t high) {
  if (args.size() >= low && args.size() <= high) return host::Status::Ok();
  std::string wanted = low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high);
  return host::Status::Error("takes " + wanted + " argument(s), not " + std::to_string(args.size()));
}

host::Status read_int(const Word& word, long long low, long long high, std::string_view what, long long* value) {
  const std::string& text = word.text;
  long long parsed = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars skips no blanks and takes no plus sign, so " 5" and "+5" are refused; a leading
  // minus is read.
  const auto result = std::from_chars(first, last, parsed);
  // The ptr test catches trailing text, as in 12x, and ec catches both a missing number and one
  // too large for long long.
  if (text.empty() || result.ec != std::errc() || result.ptr != last || parsed < low || parsed > high)
    return host::Status::Error(std::string("bad ") + std::string(what) + " '" + text + "' (" + std::to_string(low) +
                               " to " + std::to_string(high) + ")");
  *value = parsed;
  return host::Status::Ok();
}

host::Status read_switch(const Word& word, std::string_view true_word, std::string_view false_word, bool* value) {
  if (word.text == true_word || word.text == false_word) {
    *value = word.text == true_word;
    return host::Status::Ok();
  }
  return host::Status::Error("expected " + std::string(true_word) + " or " + std::string(false_word) + ", not '" +
                             word.text + "'");
}

host::Status read_date(const Word& word, Date* date) {
  std::vector<int> fields;
  if (!read_fields(word.text, '-', {4, 2, 2}, &fields)) return bad("date (YYYY-MM-DD)", word);
  Date parsed{fields[0], fields[1], fields[2]};
  // The order matters: the month is tested before days_in_month uses it as an index.
  if (parsed.year < 1980 || parsed.year > 2107 || parsed.month < 1 || parsed.month > 12 || parsed.day < 1 ||
      parsed.day > days_in_month(parsed.year, parsed.month))
    return bad("date", word);
  *date = parsed;
  return host::Status::Ok();
}

host::Status read_time(const Word& word, TimeOfDay* time) {
  std::vector<int> fields;
  // read_fields must come first, since fields holds all three values only when it succeeds.
  if (!read_fields(word.text, ':', {2, 2, 2}, &fields) || fields[0] > 23 || fields[1] > 59 || fields[2] > 59)
    return bad("time (HH:MM:SS)", word);
  *time = TimeOfDay{fields[0], fields[1], fields[2]};
  return host::Status::Ok();
}

host::Status read_handle(const Word& word, std::string* handle) {
  // With its NUL, a 29-byte handle fills the 30-byte field of the stored records. A NUL inside,
  // which a quoted escape can produce, is refused because it would end the handle early.
  if (word.text.empty() || word.text.size() > 29 || word.text.find('\0') != std::string::npos)
    return bad("handle (1 to 29 characters)", word);
  *handle = word.text;
  return host::Status::Ok();
}

host::Status read_hex_body(const Word& word, std::string* bytes) {
  const std::string_view text = word.text;
  // The prefix is four bytes, so an even total means whole pairs of digits follow. A bare "hex:"
  // passes and gives an empty body.
  if (text.substr(0, 4) != "hex:" || text.size() % 2 != 0) return bad("hex body", word);
  bytes->clear();
  for (size_t i = 4; i < text.size(); i += 2) {
    unsigned value = 0;
    // Each pair makes one byte: hex:4142 gives AB. The ptr test below refuses a pair like 4g,
    // where only the first digit is read.
    const auto result = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (result.ec != std::errc() || result.ptr != text.data() + i + 2) return bad("hex body", word);
    bytes->push_back(static_cast<char>(value));
  }
  return host::Status::Ok();
}

host::Status read_key_list(std::string_view text, std::vector<std::string>* keys) {
  keys->clear();
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string_view key =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Catches an empty list, a doubled comma and a trailing one: for "A," the second round starts
    // at the end of the text and finds an empty key.
    if (key.empty()) return host::Status::Error("empty key in list '" + std::string(text) + "'");
    keys->emplace_back(key);
    if (comma == std::string_view::npos) return host::Status::Ok();
    start = comma + 1;
  }
}

host::Status read_hex_flags(std::string_view text, uint32_t high, uint32_t* value) {
  uint32_t parsed = 0;
  // Asking for more than two characters means that at least one follows the 0x.
  const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + 2;
  const char* last = text.data() + text.size();
  if (!prefixed) return host::Status::Error("expected 0xHHHH, not '" + std::string(text) + "'");
  const auto result = std::from_chars(first, last, parsed, 16);
  // The limit comes from the caller: with 0xFFFF as high, 0x10000 is refused.
  if (result.ec != std::errc() || result.ptr != last || parsed > high)
    return host::Status::Error("bad flags '" + std::string(text) + "'");
  *value = parsed;
  return host::Status::Ok();
}

bool split_key_value(const Word& word, std::string* key, std::string* value) {
  // Splits at the first equals sign, so a=b=c gives key a and value b=c. An empty value is
  // allowed, an empty key is not.
  const size_t equals = word.text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  *key = word.text.substr(0, equals);
  *value = word.text.substr(equals + 1);
  return true;
}

}  // namespace host::setup
