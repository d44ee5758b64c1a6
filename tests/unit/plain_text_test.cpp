// plain_text_test.cpp -- control characters taken out of text one user
// shows another, and everything else kept byte for byte.
#include "host/server/text/plain_text.h"

#include <gtest/gtest.h>

namespace {

using host::server::without_controls;

// The members are std::string so that lengths count, but a plain literal ends at its first zero
// byte. The row with \x00 therefore passes its length, 9, explicitly.
struct Case {
  const char* name;
  std::string text;
  std::string shown;
};

TEST(WithoutControls, Table) {
  // Literals are split after some hex escapes because an escape swallows every hex digit that
  // follows: "\x9b31" would be read as one oversized character. Only control characters go, not
  // the sequence they begin, so ESC "[2J" leaves "[2J". In "\xc5\x9b" the 0x9b belongs to a letter
  // and stays; after 0xc0, which starts no valid sequence, it is removed.
  const Case cases[] = {
      {"plain text", "Hello, Ann.", "Hello, Ann."},
      {"tab, line feed and carriage return stay", "a\tb\r\nc", "a\tb\r\nc"},
      {"C0 controls and DEL go", std::string("a\x1b[2Jb\x07\x00\x7f", 9) + "c", "a[2Jbc"},
      {"a raw C1 byte goes",
       "a\x9b"
       "31mb",
       "a31mb"},
      {"every raw C1 byte goes", "\x80\x8f\x90\x9f", ""},
      {"C1 controls written in UTF-8 go",
       "a\xc2\x9b"
       "b\xc2\x85",
       "ab"},
      {"UTF-8 letters stay, also those ending in 0x80..0x9F", "\xc5\x9b\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc5\x9b\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"no-break space (U+00A0) stays",
       "a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},
      {"Latin-1 letters stay", "caf\xe9", "caf\xe9"},
      // NOLINTBEGIN(misc-misleading-bidirectional): the controls under test
      {"bidi embeddings, overrides and isolates go",
       "a\xe2\x80\xaa"
       "b\xe2\x80\xae"
       "c\xe2\x81\xa6"
       "d\xe2\x81\xa9"
       "e",
       "abcde"},
      {"their neighbours stay (U+2029, U+202F, U+2065, U+206A)", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      // NOLINTEND(misc-misleading-bidirectional)
      {"a cut UTF-8 sequence keeps its lead, loses its C1-range tail", "\xe2\x82", "\xe2"},
      {"an overlong form is not a sequence", "\xc0\x9b", "\xc0"},
  };
  // EXPECT lets the remaining rows run after a mismatch.
  for (const Case& c : cases) EXPECT_EQ(without_controls(c.text), c.shown) << c.name;
}

}  // namespace
