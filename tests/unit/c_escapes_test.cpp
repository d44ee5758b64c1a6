// c_escapes_test.cpp -- the escape codec in both dialects: what each reads,
// what each refuses, and that encoded texts read back unchanged.
#include "host/base/c_escapes.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

struct DecodeCase {
  const char* name;
  std::string escape;        // from the backslash on
  std::string message;       // the byte(s) in message sources, or the fault
  std::string scenario;      // the same in scenario files
  std::size_t message_used;  // bytes the escape takes in each dialect (0: a fault)
  std::size_t scenario_used;
};

// Decodes ESCAPE at its start; the decoded text or the fault, and the length taken.
std::pair<std::string, std::size_t> decode(const std::string& escape, EscapeDialect dialect) {
  std::size_t at = 0;
  std::string out;
  std::string fault = decode_escape(escape, &at, dialect, &out);
  if (!fault.empty()) {
    EXPECT_EQ(at, 0U);
    EXPECT_TRUE(out.empty());
    return {fault, 0};
  }
  return {out, at};
}

TEST(CEscapes, DecodesEachDialect) {
  const DecodeCase cases[] = {
      {"backslash", "\\\\", "\\", "\\", 2, 2},
      {"quote", "\\\"", "\"", "\"", 2, 2},
      {"newline", "\\n", "\n", "\n", 2, 2},
      {"bell", "\\a", "\a", "\a", 2, 2},
      {"two_hex", "\\x41", "A", "A", 4, 4},
      {"hex_lower_case", "\\x7e", "~", "~", 4, 4},
      {"hex_stops_at_two", "\\x414", "A", "A", 4, 4},
      {"one_hex", "\\x4g", "\\x needs two hexadecimal digits", "\x04", 0, 3},
      {"no_hex", "\\xg", "\\x needs two hexadecimal digits", "\\x without hex digits", 0, 0},
      {"hex_nul", "\\x00", "\\x00 is not allowed: texts end at a NUL", std::string(1, '\0'), 0, 4},
      {"apostrophe", "\\'", "unknown escape \\'", "'", 0, 2},
      {"vertical_tab", "\\v", "unknown escape \\v", "\v", 0, 2},
      {"octal", "\\101", "unknown escape \\1", "A", 0, 4},
      {"octal_stops_at_three", "\\1012", "unknown escape \\1", "A", 0, 4},
      {"octal_too_big", "\\400", "unknown escape \\4", "octal escape above \\377", 0, 0},
      {"octal_nul", "\\0", "unknown escape \\0", std::string(1, '\0'), 0, 2},
      {"unknown", "\\q", "unknown escape \\q", "unknown escape \\q", 0, 0},
      {"at_the_end", "\\", "unterminated escape", "unterminated escape", 0, 0},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.escape, kMessageSourceEscapes), std::make_pair(c.message, c.message_used));
    EXPECT_EQ(decode(c.escape, kScenarioEscapes), std::make_pair(c.scenario, c.scenario_used));
  }
}

TEST(CEscapes, EncodesWhatBothDialectsReadBack) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"plain text", "plain text"},
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"\a\n\r\t", "\\a\\n\\r\\t"},
      {"\x01"
       "A",
       "\\x01A"},
      {"\x7f\xff", "\\x7F\\xFF"},
      {"caf\xc3\xa9", "caf\\xC3\\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(encode_escapes(c.text), c.encoded);
    for (EscapeDialect dialect : {kMessageSourceEscapes, kScenarioEscapes}) {
      std::string decoded;
      for (std::size_t at = 0; at < c.encoded.size();) {
        if (c.encoded[at] != '\\') {
          decoded.push_back(c.encoded[at++]);
        } else {
          ASSERT_EQ(decode_escape(c.encoded, &at, dialect, &decoded), "");
        }
      }
      EXPECT_EQ(decoded, c.text);
    }
  }
}

}  // namespace
}  // namespace host
