// telnet_codec_test.cpp -- the board's telnet byte level: line ends, line
// editing, the longest line, and option negotiation with what a peer may
// send that a stock client under test never does.
#include "host/server/terminal/telnet_codec.h"

#include <gtest/gtest.h>

namespace {

using host::server::TelnetCodec;

// Feeds raw bytes to a TelnetCodec and checks the lines it completes, the bytes it sends back and
// the window size it learns. The reply carries the echo, the bell and the answers to option
// requests, so many tests compare it byte for byte. What the codec remembers between feeds, such
// as a line end cut in two or an option already refused, is tested by feeding one codec several
// times; table-driven tests take a fresh codec for each case.
constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WILL = '\xfb', SB = '\xfa', SE = '\xf0';

struct Fed {
  std::string reply;
  std::vector<std::string> lines;
};

// Each call returns only what these bytes produced, because the result starts empty; unfinished
// input stays in the codec.
Fed feed(TelnetCodec& codec, const std::string& bytes) {
  Fed fed;
  codec.feed(bytes, &fed.reply, &fed.lines);
  return fed;
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(TelnetCodec, LineEndsAndEditing) {
  // Some literals are split because a hex escape takes every hex digit after it: \x7f followed by
  // "bc" would be read as one escape. Input holding a NUL gets an explicit length, or it would end
  // there. The "backspace and DEL" case runs abx, ab, abc, ab, a, abc.
  const LineCase cases[] = {
      {"CR LF", "abc\r\ndef\r\n", {"abc", "def"}},
      {"CR NUL", std::string("abc\r\0def\r\0", 10), {"abc", "def"}},
      {"bare LF", "abc\n", {"abc"}},
      {"bare CR then text", "abc\rdef\r\n", {"abc", "def"}},
      {"empty line", "\r\n", {""}},
      {"backspace and DEL",
       "abx\bc\x7f\x7f"
       "bc\r\n",
       {"abc"}},
      {"backspace on nothing", "\b\ba\r\n", {"a"}},
      {"backspace takes a whole UTF-8 letter", "Zo\xc3\xab\b\r\n", {"Zo"}},
      {"backspace takes a whole 4-byte letter",
       "a\xf0\x9f\x99\x82\x7f"
       "b\r\n",
       {"ab"}},
      {"cursor keys dropped whole", "ab\x1b[D\x1b[Cc\x1b[1;5A\r\n", {"abc"}},
      {"function keys dropped whole", "a\x1bOPb\x1b[15~\r\n", {"ab"}},
      {"a lone ESC takes the next byte", "a\x1bxb\r\n", {"ab"}},
      {"an unfinished sequence ends with the line", "a\x1b[\r\nb\r\n", {"a", "b"}},
      {"control characters dropped",
       "a\x01\x02"
       "b\r\n",
       {"ab"}},
      {"IAC IAC is not a line byte", std::string("a") + IAC + IAC + "b\r\n", {"ab"}},
      {"IAC EC erases", std::string("ab") + IAC + '\xf7' + "c\r\n", {"ac"}},
      {"IAC EL erases the line", std::string("abc") + IAC + '\xf8' + "d\r\n", {"d"}},
      {"Ctrl-U erases the line", "abc def\x15xy\r\n", {"xy"}},
      {"Ctrl-W erases the last word", "read my mail\x17post\r\n", {"read my post"}},
      {"Ctrl-W takes the blanks after the word", "one two  \x17\r\n", {"one "}},
      {"Ctrl-W on one word", "word\x17\r\n", {""}},
      {"Ctrl-W and Ctrl-U on nothing",
       "\x17\x15"
       "a\r\n",
       {"a"}},
      {"no line end yet", "abc", {}},
  };
  for (const LineCase& c : cases) {
    TelnetCodec codec(80);
    EXPECT_EQ(feed(codec, c.bytes).lines, c.lines) << c.name;
  }
}

TEST(TelnetCodec, LineSplitAcrossReads) {
  TelnetCodec codec(80);
  // The CR completes the line at once, without waiting for the byte after it. The codec must then
  // remember the CR, so that the NUL opening the next read is dropped as its second half.
  EXPECT_TRUE(feed(codec, "ab\r").lines == std::vector<std::string>{"ab"});
  EXPECT_TRUE(feed(codec, std::string("\0cd\r\n", 5)).lines == std::vector<std::string>{"cd"});
}

TEST(TelnetCodec, LongestLineRingsTheBell) {
  TelnetCodec codec(4);
  Fed fed = feed(codec, "abcdef\r\n");
  EXPECT_EQ(fed.lines, std::vector<std::string>{"abcd"});
  // The limit is 4, so "e" and "f" are each answered with a bell instead of an echo. The line end
  // is still accepted and echoed.
  EXPECT_EQ(fed.reply, "abcd\a\a\r\n");
}

// A letter of several bytes that would pass the longest line is left out
// whole, so the line (and any refusal quoting it) stays valid UTF-8.
TEST(TelnetCodec, LongestLineNeverEndsInsideALetter) {
  // The limit counts bytes, not letters: "abc" and a two-byte letter need 5, so with a limit of 4
  // the letter is dropped. In the last case the backspace therefore erases "c", and the letter
  // then fits in the 2 bytes left.
  const struct {
    const char* name;
    size_t longest;
    std::string bytes;
    std::string line;
  } cases[] = {
      {"two-byte letter one byte short", 4, "abc\xc3\xa9\r\n", "abc"},
      {"two-byte letter that fits", 5, "abc\xc3\xa9\r\n", "abc\xc3\xa9"},
      {"four-byte letter", 5, "ab\xf0\x9f\x99\x82\r\n", "ab"},
      {"a letter left out, a blank after it still fits", 4, "abc\xc3\xa9 \r\n", "abc "},
      {"room again after erasing", 4, "abc\xc3\xa9\b\xc3\xa9\r\n", "ab\xc3\xa9"},
  };
  for (const auto& c : cases) {
    TelnetCodec codec(c.longest);
    Fed fed = feed(codec, c.bytes);
    // This must stop the test on failure, as the next check reads the first line.
    ASSERT_EQ(fed.lines.size(), 1u) << c.name;
    EXPECT_EQ(fed.lines[0], c.line) << c.name;
  }
}

// What is erased is rubbed out on the screen too: one "\b \b" per character
// (a UTF-8 letter of several bytes is one character on the screen).
TEST(TelnetCodec, ErasingRubsOutTheEcho) {
  // Erasing several characters at once sends all the backspaces, then as many blanks, then the
  // backspaces again. Ctrl-W after "ab cd" removes "cd", so there are two of each. The two UTF-8
  // letters take four bytes but also count as two.
  const struct {
    const char* name;
    std::string bytes;
    std::string reply;
  } cases[] = {
      {"backspace", "ab\b", "ab\b \b"},
      {"backspace after a UTF-8 letter", "Zo\xc3\xab\b", "Zo\xc3\xab\b \b"},
      {"Ctrl-U over UTF-8 letters", "\xc3\xa5\xc3\xab\x15", "\xc3\xa5\xc3\xab\b\b  \b\b"},
      {"Ctrl-W", "ab cd\x17", "ab cd\b\b  \b\b"},
      {"Ctrl-U", "abc\x15", "abc\b\b\b   \b\b\b"},
      {"IAC EL", std::string("abc") + IAC + '\xf8', "abc\b\b\b   \b\b\b"},
  };
  for (const auto& c : cases) {
    TelnetCodec codec(80);
    EXPECT_EQ(feed(codec, c.bytes).reply, c.reply) << c.name;
  }
}

TEST(TelnetCodec, EchoOffShowsNothing) {
  TelnetCodec codec(80);
  codec.set_echo(false);
  Fed fed = feed(codec, "secret\b\r\nold\x15new\x17pw\r\n");
  // Editing works as usual with the echo off: the backspace leaves "secre", Ctrl-U drops "old" and
  // Ctrl-W drops "new". Neither the rubbing out nor the line ends may show in the reply.
  EXPECT_EQ(fed.lines, (std::vector<std::string>{"secre", "pw"}));
  EXPECT_EQ(fed.reply, "");
}

TEST(TelnetCodec, Negotiation) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string reply;
  } cases[] = {
      {"DO ECHO agrees", {IAC, DO, '\x01'}, ""},
      {"DO SGA agrees", {IAC, DO, '\x03'}, ""},
      {"DO other refused", {IAC, DO, '\x18'}, {IAC, '\xfc', '\x18'}},
      {"WILL NAWS agrees", {IAC, WILL, '\x1f'}, ""},
      {"WILL other refused", {IAC, WILL, '\x18'}, {IAC, DONT, '\x18'}},
      {"DONT ECHO answered", {IAC, DONT, '\x01'}, {IAC, '\xfc', '\x01'}},
  };
  // An empty reply stands for agreement. Refusals name the option again: DO is refused with WONT,
  // the byte \xfc, and WILL with DONT.
  for (const Case& c : cases) {
    TelnetCodec codec(80);
    EXPECT_EQ(feed(codec, c.bytes).reply, c.reply) << c.name;
  }
}

TEST(TelnetCodec, PeerThatEchoesItselfGetsNoEcho) {
  TelnetCodec codec(80);
  feed(codec, std::string{IAC, DONT, '\x01'});
  EXPECT_EQ(feed(codec, "ab\r\n").reply, "");
  // The echo is already off, so the repeated request changes nothing and gets no answer. Answering
  // each repeat could keep two peers replying to each other without end.
  EXPECT_EQ(feed(codec, std::string{IAC, DONT, '\x01'}).reply, "") << "answered once only";
}

TEST(TelnetCodec, WindowSize) {
  TelnetCodec codec(80);
  // Width and height are two bytes each, high byte first: 00 84 is 132 and 00 32 is 50. The "x"
  // after SE shows that the codec has returned to reading line bytes.
  Fed fed = feed(codec, std::string{IAC, SB, '\x1f', '\x00', '\x84', '\x00', '\x32', IAC, SE, 'x', '\r', '\n'});
  EXPECT_EQ(codec.width(), 132);
  EXPECT_EQ(codec.height(), 50);
  EXPECT_EQ(fed.lines, std::vector<std::string>{"x"});
}

// The size a transport learns another way (an SSH pty, the browser's
// window frame) reaches the codec as the subnegotiation it reads, a 255
// in it doubled.
TEST(TelnetCodec, WindowSizeFromElsewhere) {
  // These sizes put 255 in different places: 255 is 00 FF, 511 is 01 FF, and 65535, the most two
  // bytes can hold, is FF FF. A 255 left single would be read as IAC and spoil the size or the
  // line after it.
  const struct { unsigned columns, rows; } sizes[] = {{132, 50}, {255, 255}, {511, 1}, {65535, 300}};
  for (const auto& size : sizes) {
    TelnetCodec codec(80);
    Fed fed = feed(codec, TelnetCodec::window_size(size.columns, size.rows) + "x\r\n");
    EXPECT_EQ(codec.width(), static_cast<int>(size.columns)) << size.columns << "x" << size.rows;
    EXPECT_EQ(codec.height(), static_cast<int>(size.rows)) << size.columns << "x" << size.rows;
    EXPECT_EQ(fed.lines, std::vector<std::string>{"x"});
  }
}

TEST(TelnetCodec, OutputInNetworkForm) {
  // A bare LF gains a CR, but the CR LF already present must not become CR CR LF.
  EXPECT_EQ(TelnetCodec::to_network("a\nb\r\nc"), "a\r\nb\r\nc");
  // A data byte of 255 is doubled so that the peer does not take it for the start of a command.
  EXPECT_EQ(TelnetCodec::to_network(std::string("\xff", 1)), std::string("\xff\xff", 2));
}

}  // namespace
