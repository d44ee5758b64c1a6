// matcher.cpp -- comparing produced events with expectations (see matcher.h).
#include "host/scenario/matcher.h"

#include <string_view>

namespace scenario {
namespace {

// Decides whether a step's events meet its expectation. expectation_met settles the number of
// events, line_matches lexes each event and compares word counts, and word_matches compares the
// pairs, falling back to split_hex_word when the texts differ.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 32) : a[i];
    const char y = (b[i] >= 'a' && b[i] <= 'z') ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The hex digits of a hex:HH... word or of a NAME=0xHHHH / 0xHHHH word, and
// what stands before them; false when TEXT is neither.
bool split_hex_word(std::string_view text, std::string_view* prefix, std::string_view* digits) {
  size_t start;
  if (text.substr(0, 4) == "hex:") {
    start = 4;
  } else {
    const size_t x = text.find("0x");
    // The 0x must open the word or follow an equals sign: `flags=0x00ff` splits into `flags=0x`
    // and `00ff`, while `a0x12` is no hex word.
    if (x == std::string_view::npos || (x > 0 && text[x - 1] != '=')) return false;
    start = x + 2;
  }
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  *prefix = text.substr(0, start);
  *digits = text.substr(start);
  return true;
}

bool word_matches(const Word& expected, const Word& actual) {
  if (expected.wildcard) return true;
  if (expected.text == actual.text) return true;
  std::string_view expected_prefix, expected_digits, actual_prefix, actual_digits;
  // Only the digits ignore case; the prefix must be identical. Leading zeros count, so `0xF` does
  // not match `0x0F`.
  return split_hex_word(expected.text, &expected_prefix, &expected_digits) &&
         split_hex_word(actual.text, &actual_prefix, &actual_digits) && expected_prefix == actual_prefix &&
         equal_ignoring_case(expected_digits, actual_digits);
}

bool line_matches(const ExpectedEvent& expected, const std::string& event) {
  std::vector<Word> words;
  // lex_line returns an empty text on success. An event that cannot be lexed matches nothing, not
  // even a line of wildcards.
  if (!lex_line(event, &words).empty() || words.size() != expected.words.size()) return false;
  for (size_t i = 0; i < words.size(); ++i)
    if (!word_matches(expected.words[i], words[i])) return false;
  return true;
}

}  // namespace

bool expectation_met(const Expectation& expectation, const std::vector<std::string>& events) {
  if (!expectation.checked) return true;
  if (expectation.none) return events.empty();
  const size_t listed = expectation.events.size();
  // With two lines listed, one event fails, and three pass only after `> ...`. This also keeps the
  // loop below inside events.
  if (events.size() < listed || (!expectation.allow_more && events.size() != listed)) return false;
  for (size_t i = 0; i < listed; ++i)
    if (!line_matches(expectation.events[i], events[i])) return false;
  return true;
}

}  // namespace scenario
