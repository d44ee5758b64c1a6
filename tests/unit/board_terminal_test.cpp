// board_terminal_test.cpp -- the terminal dialogue and logon on a board in
// the test's process (tests/support/board_harness.h): logon answers,
// sign-up rules, the menu and mail, each a table of what the caller types
// and what he must be told.  tests/board/ keeps what needs a real telnet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/board_harness.h"

namespace {

// Plays callers on a board in this process: each typed line is followed by a wait for the text it
// must bring. Every test builds its own board from this seed, so the mail, accounts and calls of
// one test do not reach another. converse() hands the pairs to TestBoard::see(), which drops
// everything up to the end of the match; expected texts must therefore stand in the order the
// board writes them, and text already passed cannot match again.
constexpr const char* kSeed =
    "account Sysop password=sysop-pw keys=SYSOP\n"
    "account Ann password=ann-pw credits=500\n"
    "account Ben password=ben-pw credits=500\n"
    "account Old password=old-pw flags=0x0008\n"
    "mail Ann Ben \"Second\" \"two\"\n"
    "option 6 0\n"
    "option 17 yes\n";

// An empty type still sends ENTER, since FakeLine::type() adds the line end. An empty see is found
// at once in any text, so the next line is typed without waiting.
struct Exchange {
  const char* type;  // what the caller types
  const char* see;   // what he must see before he types the next line
};

// Types each line of EXCHANGES on LINE, checking what each answer shows.
void converse(harness::TestBoard& board, harness::FakeLine& line, const std::vector<Exchange>& exchanges) {
  for (const Exchange& e : exchanges) {
    line.type(e.type);
    // ASSERT_TRUE returns from converse() only; the calling test goes on after the failure.
    ASSERT_TRUE(board.see(line, e.see)) << "after typing \"" << e.type << "\"";
  }
}

TEST(BoardTerminal, LogonAnswersEachKindOfAttempt) {
  struct Case {
    const char* name;
    const char* handle;
    const char* password;
    const char* answer;
  };
  const Case cases[] = {
      {"right password", "ann", "ann-pw", "Hello, Ann."},
      {"blanks around the handle", "  Ann  ", "ann-pw", "Hello, Ann."},
      {"wrong password", "Ann", "guess", "Unknown handle or wrong password."},
      {"unknown handle", "Nobody", "x", "Unknown handle or wrong password."},
      {"handle retired by a change", "old", "old-pw", "The handle old was replaced by a handle change."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::TestBoard board(kSeed);
    ASSERT_TRUE(board.started());
    auto line = board.call();
    ASSERT_TRUE(board.see(*line, "Handle"));
    line->type(c.handle);
    ASSERT_TRUE(board.see(*line, "Password: "));
    line->type(c.password);
    ASSERT_TRUE(board.see(*line, c.answer));
    // written() keeps the text that see() has already dropped from unread(). The check is for the
    // bare letters: with the password "x", no x at all may stand in what the board wrote on that
    // call.
    EXPECT_EQ(line->written().find(c.password), std::string::npos) << "the password was echoed";
  }
}

TEST(BoardTerminal, SignUpRefusesBadHandlesAndPasswordsThenLogsOn) {
  harness::TestBoard board(kSeed);
  ASSERT_TRUE(board.started());
  auto line = board.call();
  ASSERT_TRUE(board.see(*line, "Handle"));
  // The taken handle is refused only after its password has been typed twice, and the dialogue
  // then takes another handle. Case and blanks are put right on the way: "  new   user  " becomes
  // New User. "abc" fails with 3 characters where 4 are needed.
  converse(board, *line,
           {{"NEW", "Choose a handle"},
            {"a", "A handle has 3 to 29 characters."},
            {"Bad#Name", "The character '#' cannot stand in a handle."},
            {"ann", "Your handle will be Ann, if it is free."},
            {"long-pw", "Type it again: "},
            {"long-pw", "The handle Ann is taken."},
            {"  new   user  ", "Your handle will be New User, if it is free."},
            {"abc", "A password has 4 to 100 characters."},
            {"hidden-pw", "Type it again: "},
            {"hidden-pw", "Hello, New User."}});
  EXPECT_EQ(line->written().find("hidden-pw"), std::string::npos) << "the password was echoed";
}

TEST(BoardTerminal, MailIsSentReadAndRefusedForAnUnknownUser) {
  harness::TestBoard board(kSeed);
  ASSERT_TRUE(board.started());
  auto ben = board.call();
  ASSERT_TRUE(board.see(*ben, "Handle"));
  // Nothing is awaited after "first line", so the dot is typed straight behind it and both lines
  // may reach the board in the same read.
  converse(board, *ben,
           {{"Ben", "Password: "},
            {"ben-pw", "Choice: "},
            {"SEND", "Send mail to (handle): "},
            {"Nobody", "There is no user Nobody."},
            {"ann", "Subject: "},
            {"Hi Ann", "a line with only a dot ends it."},
            {"first line", ""},
            {".", "Mail sent to Ann."},
            {"OFF", "Goodbye."}});
  EXPECT_TRUE(board.run_until([&] { return ben->closed(); }));

  auto ann = board.call();
  ASSERT_TRUE(board.see(*ann, "Handle"));
  converse(board, *ann, {{"Ann", "Password: "}, {"ann-pw", "Choice: "}, {"READ", "Subject: Second"}});
  // Nothing is typed between the two mails: one READ must show both, the seeded one first.
  ASSERT_TRUE(board.see(*ann, "Subject: Hi Ann"));
  ASSERT_TRUE(board.see(*ann, "first line"));
}

TEST(BoardTerminal, MenuWordsSayWhatTheyDoAndHelpExplainsEach) {
  harness::TestBoard board(kSeed);
  ASSERT_TRUE(board.started());
  auto ann = board.call();
  ASSERT_TRUE(board.see(*ann, "Handle"));
  converse(board, *ann, {{"Ann", "Password: "}, {"ann-pw", "  CHANGE  change your handle"}, {"", "Choice: "}});
  const Exchange help[] = {
      {"?", "  CHANGE  change your handle: the price is shown first, X leaves (or ENTER)\n"},
      {"HELP", "  READ    read your mail"},
      {"h", "  HELP    show this help (or ?)\n"},
  };
  for (const Exchange& e : help) {
    converse(board, *ann, {{e.type, e.see}});
    ASSERT_TRUE(board.see(*ann, "Choice: "));
    // see() stops at the first prompt, so a second menu or other text after it would still be
    // unread here.
    EXPECT_EQ(ann->unread(), "") << "after \"" << e.type << "\": the help is not followed by the menu";
  }
  converse(board, *ann,
           {{"bogus", "Type CHANGE, READ, SEND, WHO, OFF or HELP (or their first letters)."}, {"", "Choice: "}});
  // CHANGE, its first letter and ENTER (the word it had before) all reach
  // the handle changer; X there brings the menu back.
  for (const char* word : {"CHANGE", "c", "ENTER", "e"}) {
    converse(board, *ann, {{word, "Handle changer menu:"}, {"X", "Main menu"}, {"", "Choice: "}});
  }
}

TEST(BoardTerminal, AKickedCallerIsToldBeforeTheLineDrops) {
  harness::TestBoard board(kSeed);
  ASSERT_TRUE(board.started());
  auto ann = board.call();
  // Typed without waiting for the handle prompt: the line keeps the bytes until the board reads.
  converse(board, *ann, {{"Ann", "Password: "}, {"ann-pw", "Choice: "}});
  ASSERT_TRUE(board.board().kick(0));
  // FakeLine records nothing after close(), so finding this text proves it was written while the
  // line was still open.
  ASSERT_TRUE(board.see(*ann, "\n*** The sysop has ended your call. Goodbye. ***\n"));
  EXPECT_TRUE(board.run_until([&] { return ann->closed(); }));
}

TEST(BoardTerminal, AFullBoardTurnsTheNextCallerAway) {
  harness::TestBoard board(kSeed, [](host::server::BoardSettings& s) { s.host.nterms = 1; });
  ASSERT_TRUE(board.started());
  auto first = board.call("192.0.2.1");
  ASSERT_TRUE(board.see(*first, "Handle"));
  auto second = board.call("192.0.2.2");
  ASSERT_TRUE(board.see(*second, "All lines of the board are busy."));
  EXPECT_TRUE(board.run_until([&] { return second->closed(); }));
  // Turning the second caller away must not cost the first one his line.
  EXPECT_FALSE(first->closed());
}

}  // namespace
