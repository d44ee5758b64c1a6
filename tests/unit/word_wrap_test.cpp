// word_wrap_test.cpp -- wrapping at word boundaries to a window's width:
// where lines break, what stays as written, long words, UTF-8 letters and
// escape sequences, and text written in pieces.
#include "host/server/text/word_wrap.h"

#include <gtest/gtest.h>

namespace {

using host::server::WordWrap;
using host::server::wrapped_lines;

TEST(WordWrap, BreaksAtTheLastBlankThatFits) {
  const struct {
    const char* name;
    int width;
    std::string text;
    std::string wrapped;
  } cases[] = {
      {"fits", 20, "short line\n", "short line\n"},
      {"exactly the width", 10, "0123456789\nab", "0123456789\nab"},
      {"breaks before the word that passes", 12, "you need more please\n", "you need\nmore please\n"},
      {"blanks at the break give way", 10, "one two   three", "one two\nthree"},
      {"a price stays on one line", 20, "it costs you 100 credits now", "it costs you 100\ncredits now"},
      {"indentation kept", 20, "  Days to wait: 30\n", "  Days to wait: 30\n"},
      {"a prompt's blank kept", 20, "Choice: ", "Choice: "},
      {"word longer than a line", 10, "ab abcdefghijklmn", "ab\nabcdefghij\nklmn"},
      {"UTF-8 letters are one column each", 10,
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9"},
      {"a long word cut between letters", 10,
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n\xc3\xa9"},
      {"escape sequences take no room", 10, "\x1b[1mbold\x1b[0m words", "\x1b[1mbold\x1b[0m words"},
      {"a bell takes no room", 10, "\a0123456789", "\a0123456789"},
      {"CR starts the line again", 10, "\rMail forwarded: 12", "\rMail\nforwarded:\n12"},
      {"narrower than the narrowest counts as it", 3, "one two three", "one two\nthree"},
  };
  for (const auto& c : cases) {
    WordWrap wrap(c.width);
    EXPECT_EQ(wrap.wrap(c.text), c.wrapped) << c.name;
  }
}

// The column carries from one piece to the next, as the pieces follow on
// the screen; a line the caller ends by typing starts the next at 0.
TEST(WordWrap, TextWrittenInPieces) {
  WordWrap wrap(12);
  EXPECT_EQ(wrap.wrap("Choice: "), "Choice: ");
  EXPECT_EQ(wrap.wrap("more words"), "more\nwords");
  wrap.at_line_start();
  EXPECT_EQ(wrap.wrap("again words"), "again words");
  wrap.set_width(40);
  EXPECT_EQ(wrap.wrap(" and more\n"), " and more\n");
}

TEST(WordWrap, LinesForPaging) {
  EXPECT_EQ(wrapped_lines("one two three four", 10), (std::vector<std::string>{"one two", "three four"}));
  EXPECT_EQ(wrapped_lines("", 10), (std::vector<std::string>{""}));
}

}  // namespace
