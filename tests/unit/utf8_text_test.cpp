// utf8_text_test.cpp -- text made valid UTF-8 for the browser terminal:
// valid text kept byte for byte, each byte that starts no well-formed
// sequence replaced by U+FFFD.
#include "host/server/text/utf8_text.h"

#include <gtest/gtest.h>

namespace {

using host::server::as_utf8;

// Runs as_utf8 over a table of inputs and compares whole byte strings, so valid text must come
// back unchanged. The constant is the three-byte UTF-8 encoding of U+FFFD that stands in for each
// rejected byte.
constexpr const char* kFffd = "\xef\xbf\xbd";

struct Case {
  const char* name;
  std::string text;
  std::string sent;
};

TEST(AsUtf8, Table) {
  const std::string r = kFffd;
  // Replacement is per byte, not per broken sequence: a cut "\xe2\x82" gives two marks and a
  // surrogate's three bytes give three. Some literals are split because a hex escape would
  // otherwise swallow a following "a" or "b" as another digit.
  const Case cases[] = {
      {"ASCII with controls stays", "Hello\r\n\x1b[0m\x07", "Hello\r\n\x1b[0m\x07"},
      {"two, three and four bytes stay", "\xc3\x85lice \xe2\x82\xac \xf0\x9f\x98\x80",
       "\xc3\x85lice \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"the highest code point stays", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"a Latin-1 letter", "caf\xe9", "caf" + r},
      {"a stray continuation byte",
       "a\x80"
       "b",
       "a" + r + "b"},
      {"a byte 255", "\xff", r},
      {"a sequence cut at the end", "ab\xe2\x82", "ab" + r + r},
      {"a sequence cut by ASCII",
       "\xe2\x82"
       "a",
       r + r + "a"},
      {"overlong two bytes", "\xc0\xaf", r + r},
      {"overlong three bytes", "\xe0\x80\xaf", r + r + r},
      {"a surrogate", "\xed\xa0\x80", r + r + r},
      {"above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
      {"no lead beyond F4", "\xf5\x80\x80\x80", r + r + r + r},
  };
  for (const Case& c : cases) EXPECT_EQ(as_utf8(c.text), c.sent) << c.name;
}

}  // namespace
