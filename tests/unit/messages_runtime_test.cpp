// messages_runtime_test.cpp -- the message services the module calls:
// opening files only inside the message directory, option values with
// their overrides and ranges, the bounded selection stack, and rendering
// (wording, probe texts, markers for what is missing).
#include <string>

#include "tests/support/messages_fixture.h"

namespace {

using host::messages::configure;
using host::messages::render;

// The expected values in the tests come from these entries: option 6 is 30 within 0 to 365, option
// 13 is yes and option 14 is no. Text 42 takes no arguments ("-"), text 46 a text and a number.
// Numbers 43 and 99 must stay undefined, because tests use them as missing entries.
constexpr const char* kSource =
    "option 2 string use_key\n  prompt \"p\"\n  default \"NOVICE\"\nend\n"
    "option 6 number wait_days\n  range 0 365\n  prompt \"p\"\n  default 30\nend\n"
    "option 13 yesno announce\n  prompt \"p\"\n  default yes\nend\n"
    "option 14 yesno bell\n  prompt \"p\"\n  default no\nend\n"
    "text 42 -\n  \"New handle: \"\nend\n"
    "text 46 s d\n  \"%s is longer than %d\\n\"\nend\n";

class MessageServices : public MessagesTempDir {
 protected:
  // The base set-up comes first because compiling and configuring both need its directory. A fatal
  // failure here makes GoogleTest skip the test body.
  void SetUp() override {
    MessagesTempDir::SetUp();
    ASSERT_TRUE(compile_source(kSource, "test.mcv").ok());
    // The flag chooses between wordings (false) and probe texts (true); the last argument maps
    // option numbers to override texts.
    configure(directory(), false, {});
  }
  // Files are closed before the configuration is reset and the base class cleans up. The list may
  // hold files a test has already closed, so this relies on clsmsg ignoring a second close.
  void TearDown() override {
    for (msgfile* file : opened_) clsmsg(file);
    configure({}, false, {});
    MessagesTempDir::TearDown();
  }
  // Opening also selects the file, which is why tests read options straight afterwards without
  // calling setmbk.
  msgfile* open(const char* name) {
    msgfile* file = opnmsg(name);
    opened_.push_back(file);
    return file;
  }
  // Drops render's result, since a missing text also shows as a marker in the string.
  std::string rendered(int number, std::vector<msgarg> args = {}) {
    std::string out;
    render(number, args.data(), static_cast<int>(args.size()), &out);
    return out;
  }

 private:
  std::vector<msgfile*> opened_;
};

TEST_F(MessageServices, OptionsReadTheFileJustOpened) {
  ASSERT_NE(open("test.mcv"), nullptr);
  EXPECT_STREQ(stgopt(2), "NOVICE");
  EXPECT_EQ(numopt(6, 0, 365), 30);
  // The caller's range clamps the value: 30 becomes 10 in 0 to 10 and 40 in 40 to 50. The reversed
  // range 365 to 0 is not applied, so 30 comes back.
  EXPECT_EQ(numopt(6, 0, 10), 10);
  EXPECT_EQ(numopt(6, 40, 50), 40);
  EXPECT_EQ(numopt(6, 365, 0), 30);
  EXPECT_EQ(ynopt(13), 1);
  EXPECT_EQ(ynopt(14), 0);
  EXPECT_STREQ(stgopt(99), "");
  EXPECT_EQ(numopt(99, 0, 5), 0);
  // A missing number option counts as 0 and is then clamped, giving 3 for the range 3 to 29.
  EXPECT_EQ(numopt(99, 3, 29), 3);
  EXPECT_EQ(ynopt(99), 0);
}

TEST_F(MessageServices, OverridesTakeThePlaceOfDefaults) {
  // The number 400 is brought down to 365, and "YES" is accepted in capitals. An override for 99
  // does not create an option the file lacks.
  configure(directory(), false, {{2, "GOLD KEY"}, {6, "400"}, {13, "no"}, {14, "YES"}, {99, "x"}});
  ASSERT_NE(open("test.mcv"), nullptr);
  EXPECT_STREQ(stgopt(2), "GOLD KEY");
  EXPECT_EQ(numopt(6, 0, 365), 365);
  EXPECT_EQ(ynopt(13), 0);
  EXPECT_EQ(ynopt(14), 1);
  EXPECT_STREQ(stgopt(99), "");
}

// Unlike the out-of-range 400 above, a text that is no number or no yes/no answer is dropped
// altogether.
TEST_F(MessageServices, UnfitOverridesKeepTheDefault) {
  configure(directory(), false, {{6, "thirty"}, {13, "maybe"}});
  ASSERT_NE(open("test.mcv"), nullptr);
  EXPECT_EQ(numopt(6, 0, 365), 30);
  EXPECT_EQ(ynopt(13), 1);
}

TEST_F(MessageServices, OptionTextsStayValidUntilTheFileIsClosed) {
  msgfile* file = open("test.mcv");
  const char* first = stgopt(2);
  // Other options read meanwhile leave it readable (ASan sees a freed one).
  for (int number = 1; number <= 20; ++number) stgopt(number);
  EXPECT_STREQ(stgopt(2), "NOVICE");
  EXPECT_STREQ(first, "NOVICE");
  EXPECT_EQ(host::messages::open_message_files(), 1);
  clsmsg(file);
  EXPECT_EQ(host::messages::open_message_files(), 0);
  clsmsg(file);  // a second close is ignored
  EXPECT_STREQ(stgopt(2), "");
}

// Each name still yields a usable handle, so callers need no null check; the marker quotes the
// name as it was asked for.
TEST_F(MessageServices, MissingOrRefusedFilesGiveEmptyCatalogues) {
  write("secret.mcv", "");
  for (const char* name : {"absent.mcv", "../test.mcv", "sub/test.mcv", "..", "", "secret.mcv"}) {
    SCOPED_TRACE(name);
    msgfile* file = open(name);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(stgopt(2), "");
    EXPECT_EQ(rendered(42), "<?no text 42 in " + std::string(name) + "?>");
  }
  EXPECT_NE(open(nullptr), nullptr);
}

TEST_F(MessageServices, RendersWordingsOrProbeTexts) {
  ASSERT_NE(open("test.mcv"), nullptr);
  EXPECT_EQ(rendered(42), "New handle: ");
  EXPECT_EQ(rendered(46, {msgarg{'s', "Bob", 0}, msgarg{'d', nullptr, 15}}), "Bob is longer than 15\n");
  // The 15 sits at the place of %s, so it is refused there and not moved on to %d, which has no
  // argument left.
  EXPECT_EQ(rendered(46, {msgarg{'d', nullptr, 15}}), "<?%s?> is longer than <?%d?>\n");
  std::string out;
  // A missing text returns false but still fills the output with a marker.
  EXPECT_FALSE(render(43, nullptr, 0, &out));
  EXPECT_EQ(out, "<?no text 43 in test.mcv?>");

  // The mode changes while the file stays open; no reopening is needed.
  configure(directory(), true, {});
  EXPECT_EQ(rendered(42), "<42>\n");
  EXPECT_EQ(rendered(46, {msgarg{'s', "Bob the Great", 0}, msgarg{'d', nullptr, 15}}), "<46|Bob the Great|15>\n");
}

TEST_F(MessageServices, SelectionNestsAndSurvivesMisuse) {
  msgfile* first = open("test.mcv");
  write("other.msg", "text 42 -\n  \"Other: \"\nend\n");
  ASSERT_TRUE(host::messages::compile(directory() / "other.msg", directory() / "other.mcv").ok());
  msgfile* second = open("other.mcv");
  EXPECT_EQ(rendered(42), "Other: ");
  setmbk(first);
  EXPECT_EQ(rendered(42), "New handle: ");
  rstmbk();
  EXPECT_EQ(rendered(42), "Other: ");
  // This also shows that opening the second file replaced the selection without stacking the
  // first; otherwise "New handle: " would return here.
  rstmbk();  // nothing to restore: the selection stays
  EXPECT_EQ(rendered(42), "Other: ");

  // Closing the selected file leaves no dangling selection.
  setmbk(first);
  // The closed file's selection becomes empty instead of falling back to the second file, whose
  // stack entry stays for the next rstmbk.
  clsmsg(first);
  EXPECT_EQ(rendered(42), "<?no message file for text 42?>");
  rstmbk();
  EXPECT_EQ(rendered(42), "Other: ");

  // A handle that is not an open file selects nothing.
  int not_a_file = 0;
  // Even a refused handle takes a stack entry, so the rstmbk below must balance it.
  setmbk(reinterpret_cast<msgfile*>(&not_a_file));
  EXPECT_EQ(rendered(42), "<?no message file for text 42?>");
  rstmbk();

  // Far deeper than the stack: the newest selections still restore in order.
  msgfile* reopened = open("test.mcv");
  // Even rounds select the second file and odd ones the reopened one, so round 999 leaves "New
  // handle: " selected and each restore uncovers the round before.
  for (int i = 0; i < 1000; ++i) setmbk(i % 2 ? reopened : second);
  for (int i = 999; i >= 990; --i) {
    EXPECT_EQ(rendered(42), i % 2 ? "New handle: " : "Other: ");
    rstmbk();
  }
  for (int i = 0; i < 1000; ++i) rstmbk();
  // Both wordings contain ": " and the marker for no selected file does not, so this proves that
  // some file is still selected.
  EXPECT_NE(rendered(42).find(": "), std::string::npos);  // one of the two, whichever was kept
}

}  // namespace
