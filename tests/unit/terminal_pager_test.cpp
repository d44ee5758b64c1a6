// terminal_pager_test.cpp -- long texts at the terminal: the pager's pages
// and answers, and a run of forwarding dots shown as one counter line.
#include "host/server/terminal/terminal_pager.h"

#include <gtest/gtest.h>

#include "host/server/terminal/terminal_dialogue.h"
#include "host/server/text/dot_counter.h"

namespace {

using host::server::DotCounter;
using host::server::TerminalPager;

// Checks two kinds of terminal output, with Screen collecting whatever the pager writes. The pager
// tests hand parts to show, feed answers while waiting is true, and compare what take returns at
// each stage; the callback has to run when the text ends or is quit, but not after clear. The
// DotCounter tests need no screen: render returns the text to send, and its result depends on the
// dots rendered before it, so the order of calls matters.
class Screen : public host::server::TerminalIO {
 public:
  void write(std::string_view text) override { shown += text; }
  void set_echo(bool) override {}
  void close() override {}
  std::string address() const override { return "test"; }
  int screen_height() const override { return 4; }
  int screen_width() const override { return 80; }
  void logged_on(bool) override {}
  // Empties the buffer while returning it, so the next check sees only what was written since this
  // call.
  std::string take() { return std::exchange(shown, {}); }
  std::string shown;
};

std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(TerminalPager, ShortTextNeedsNoPrompt) {
  Screen screen;
  TerminalPager pager(screen);
  bool done = false;
  // Three lines leave the fourth row free for a prompt that is not needed, so the callback has
  // already run when show returns.
  pager.show({numbered(1, 3)}, 4, [&] { done = true; });
  EXPECT_EQ(screen.take(), numbered(1, 3));
  EXPECT_TRUE(done);
  EXPECT_FALSE(pager.waiting());
}

TEST(TerminalPager, AnswersToMore) {
  // The parts flow together in pages of three lines: 4 to 6, then 7, 8 and "second 1", then
  // "second 2" alone. After "n" the two lines of the second part fit on one page, so no other
  // prompt follows.
  const struct {
    const char* name;
    std::vector<std::string> answers;
    std::string rest;  // what the answers show, prompts included
  } cases[] = {
      {"Enter shows the next page",
       {"", "", ""},
       numbered(4, 6) + "More? (Y/n/q) " + numbered(7, 8) +
           "second 1\n"
           "More? (Y/n/q) "
           "second 2\n"},
      {"Y too, in any case",
       {"y", "Y ", "yes"},
       numbered(4, 6) + "More? (Y/n/q) " + numbered(7, 8) +
           "second 1\n"
           "More? (Y/n/q) "
           "second 2\n"},
      {"N skips to the next part", {"n"}, "second 1\nsecond 2\n"},
      {"Q stops", {"q"}, ""},
  };
  for (const auto& c : cases) {
    Screen screen;
    TerminalPager pager(screen);
    bool done = false;
    pager.show({numbered(1, 8), "second 1\nsecond 2\n"}, 4, [&] { done = true; });
    EXPECT_EQ(screen.take(), numbered(1, 3) + "More? (Y/n/q) ") << c.name;
    for (const std::string& answer : c.answers) {
      // A failed ASSERT leaves the whole test, so no answer is given to a pager that is not
      // waiting.
      ASSERT_TRUE(pager.waiting()) << c.name;
      pager.answer(answer);
    }
    EXPECT_EQ(screen.take(), c.rest) << c.name;
    EXPECT_TRUE(done) << c.name;
    EXPECT_FALSE(pager.waiting()) << c.name;
  }
}

TEST(TerminalPager, ClearForgetsTheRest) {
  Screen screen;
  TerminalPager pager(screen);
  bool done = false;
  pager.show({numbered(1, 8)}, 4, [&] { done = true; });
  pager.clear();
  EXPECT_FALSE(pager.waiting());
  EXPECT_FALSE(done);
}

// Each dot begins a step; the steps before it each forwarded one message.
TEST(DotCounter, RunOfDotsBecomesOneLineCountingMessages) {
  DotCounter counter;
  EXPECT_EQ(counter.render("."), "\rMail forwarded: 0");
  EXPECT_EQ(counter.render("."), "\rMail forwarded: 1");
  std::string shown;
  // Dots 3 to 1001 stand for counts 2 to 1000, one less than the dot's number, so the last dot
  // lands on a full hundred and is shown.
  for (int i = 3; i <= 1001; ++i) shown += counter.render(".");
  // Past the first hundred the line is rewritten once per hundred dots.
  EXPECT_EQ(shown.find("Mail forwarded: 101"), std::string::npos);
  EXPECT_NE(shown.find("Mail forwarded: 1000"), std::string::npos);
  EXPECT_EQ(counter.render("\nDone.\n"), "\nDone.\n");
}

// Three messages take four steps (the last finds no more): three are told.
TEST(DotCounter, OtherTextEndsTheRunWithItsFinalCount) {
  DotCounter counter;
  for (int i = 0; i < 3; ++i) counter.render(".");
  EXPECT_EQ(counter.render("."), "\rMail forwarded: 3");
  EXPECT_EQ(counter.render("\nDone.\n"), "\nDone.\n");
  // Dot 151 means 150 messages while the line last showed 100, so the closing text has to bring
  // the final count with it. After the run of four, 3 was already on the screen and is not
  // repeated.
  for (int i = 0; i < 151; ++i) counter.render(".");
  EXPECT_EQ(counter.render("\nDone.\n"), "\rMail forwarded: 150\nDone.\n");
  EXPECT_EQ(counter.render("."), "\rMail forwarded: 0");
  EXPECT_EQ(counter.render("a sentence."), "a sentence.");
  EXPECT_EQ(counter.render(""), "");
}

}  // namespace
