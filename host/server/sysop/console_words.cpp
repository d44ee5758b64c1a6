// console_words.cpp -- handles, numbers and amounts typed at the console
// (see console_words.h).
#include "host/server/sysop/console_words.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "host/server/text/typed_text.h"

namespace host::server {

// Appends to WORDS without clearing it, and leaves the words found so far there when it fails. A
// quote counts only at the start of a word, and "" gives an empty word.
bool split_words(std::string_view text, std::vector<std::string>* words) {
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
    } else if (text[at] == '"') {
      size_t end = text.find('"', at + 1);
      if (end == std::string_view::npos) return false;
      words->emplace_back(text.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      // Without a further blank, find returns npos, which min brings down to the end of the text.
      size_t end = std::min(text.find(' ', at), text.size());
      words->emplace_back(text.substr(at, end - at));
      at = end;
    }
  }
  return true;
}

std::string one_handle(std::string_view rest) {
  std::vector<std::string> words;
  // Several unquoted words, or an unclosed quote, fall through to the whole text as typed.
  if (split_words(rest, &words) && words.size() == 1) return trimmed(words[0]);
  return trimmed(rest);
}

bool handle_then_value(std::string_view rest, std::string* handle, std::string* value) {
  std::vector<std::string> words;
  if (!split_words(rest, &words) || words.size() < 2) return false;
  *value = words.back();
  words.pop_back();
  handle->clear();
  for (const std::string& word : words) *handle += (handle->empty() ? "" : " ") + trimmed(word);
  // A handle of nothing but blanks, such as "" before the value, is refused here.
  return !handle->empty();
}

bool is_word(std::string_view text, std::string_view word) {
  return std::ranges::equal(text, word, [](char a, char b) {
    // The cast is needed because tolower is undefined for negative char values.
    return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
  });
}

bool read_amount(std::string_view text, Amount* amount) {
  amount->sign = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    amount->sign = text[0] == '+' ? 1 : -1;
    text.remove_prefix(1);
  }
  // Demanding a digit here stops "+-5", whose second sign from_chars would accept.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), amount->number);
  return ec == std::errc() && end == text.data() + text.size() && amount->number <= kLargestAmount;
}

long long applied(const Amount& amount, long long now) {
  if (amount.sign == 0) return amount.number;
  return now + amount.sign * amount.number;
}

}  // namespace host::server
