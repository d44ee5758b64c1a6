// messages_compiler_test.cpp -- the message compiler: faults are reported
// with file and line and nothing is written; a sound source round-trips
// through the compiled file; a damaged compiled file is refused, never half
// read; and the module's own message source is complete and declares the
// argument kinds the module passes.
#include <fstream>
#include <set>
#include <sstream>

#include "host/messages/compiled_file.h"
#include "tests/support/messages_fixture.h"

namespace {

using host::messages::Catalogue;

// One row of the fault table: the source to compile and what its report must hold. The name
// becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct FaultCase {
  const char* name;
  const char* source;
  int line;             // the line the fault must be reported at
  const char* keyword;  // a word the report must hold
};

const FaultCase kFaults[] = {
    {"conversion_kind_mismatch", "text 20 s d\n  \"%s has %s\\n\"\nend\n", 2, "declared 'd'"},
    {"conversion_on_later_line", "text 20 d\n  \"first\\n\"\n  \"%s\\n\"\nend\n", 3, "declared 'd'"},
    {"too_many_conversions", "text 20 s\n  \"%s %s\\n\"\nend\n", 2, "no argument"},
    {"too_few_conversions", "text 20 s d\n  \"%s\\n\"\nend\n", 1, "uses 1"},
    {"percent_n", "text 20 d\n  \"%d%n\\n\"\nend\n", 2, "unsupported"},
    {"star_width", "text 20 d\n  \"%*d\\n\"\nend\n", 2, "unsupported"},
    {"length_modifier", "text 20 d\n  \"%ld\\n\"\nend\n", 2, "unsupported"},
    {"other_conversion", "text 20 d\n  \"%x\\n\"\nend\n", 2, "unsupported"},
    {"percent_at_end", "text 20 -\n  \"100%\"\nend\n", 2, "unsupported"},
    {"default_above_range", "option 6 number wait_days\n  range 0 365\n  prompt \"p\"\n  default 366\nend\n", 4,
     "out of range"},
    {"default_below_range", "option 12 number max_handle_len\n  range 3 29\n  prompt \"p\"\n  default 2\nend\n", 4,
     "out of range"},
    {"duplicate_option_number",
     "option 2 string a\n  prompt \"p\"\n  default \"\"\nend\noption 2 string b\n  prompt \"p\"\n"
     "  default \"\"\nend\n",
     5, "duplicate number 2"},
    {"duplicate_text_and_option", "option 2 string a\n  prompt \"p\"\n  default \"\"\nend\ntext 2 -\n  \"x\"\nend\n", 5,
     "duplicate number 2"},
    {"unknown_option_kind", "option 2 text use_key\n  prompt \"p\"\n  default \"\"\nend\n", 1, "unknown option kind"},
    {"unknown_argument_kind", "text 20 s x\n  \"%s\"\nend\n", 1, "unknown argument kind"},
    {"malformed_line_outside", "# fine\nbogus line here\n", 2, "expected 'option' or 'text'"},
    {"malformed_line_in_option", "option 2 string a\n  prompt \"p\"\n  colour blue\n  default \"\"\nend\n", 3,
     "expected"},
    {"unquoted_wording", "text 20 -\n  hello\nend\n", 2, "quoted"},
    {"unterminated_string", "text 20 -\n  \"hello\nend\n", 2, "unterminated"},
    {"bad_escape", "text 20 -\n  \"a\\qb\"\nend\n", 2, "unknown escape"},
    {"missing_end", "text 20 -\n  \"a\"\ntext 21 -\n  \"b\"\nend\n", 3, "no 'end'"},
    {"missing_end_at_eof", "\ntext 20 -\n  \"a\"\n", 2, "no 'end'"},
    {"number_without_range", "option 6 number w\n  prompt \"p\"\n  default 1\nend\n", 1, "range"},
    {"missing_default", "option 13 yesno a\n  prompt \"p\"\nend\n", 1, "no default"},
    {"bad_yesno_default", "option 13 yesno a\n  prompt \"p\"\n  default maybe\nend\n", 3, "yes or no"},
    {"range_on_string", "option 2 string a\n  range 1 2\n  prompt \"p\"\n  default \"\"\nend\n", 2,
     "only a number option"},
};

// The fixture already brings ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in Test a second time.
class CompilerFaults : public MessagesTempDir, public ::testing::WithParamInterface<FaultCase> {};

// Runs once per row of kFaults.
TEST_P(CompilerFaults, ReportsFileAndLineAndWritesNothing) {
  const FaultCase& c = GetParam();
  const host::Status s = compile_source(c.source);
  ASSERT_FALSE(s.ok());
  const std::string where = (directory() / "test.msg").string() + ":" + std::to_string(c.line) + ": ";
  EXPECT_NE(s.message().find(where), std::string::npos) << s.message();
  EXPECT_NE(s.message().find(c.keyword), std::string::npos) << s.message();
  // A refused source must leave no compiled file behind, so that nothing can load a partial
  // result.
  EXPECT_FALSE(std::filesystem::exists(directory() / "test.mcv"));
}

// Each test is named after its row, so a failure shows the fault case instead of an index.
INSTANTIATE_TEST_SUITE_P(Table, CompilerFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(MessagesTempDir, CompilerReportsEveryFaultOfTheSource) {
  const host::Status s = compile_source(
      "option 2 colour a\n  prompt \"p\"\n  default \"\"\nend\n"
      "text 20 d\n  \"%s\"\nend\n"
      "text 20 -\n  \"x\"\nend\n");
  ASSERT_FALSE(s.ok());
  const std::string label = (directory() / "test.msg").string();
  EXPECT_NE(s.message().find(label + ":1: unknown option kind"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find(label + ":6: conversion '%s'"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find(label + ":8: duplicate number 20"), std::string::npos) << s.message();
}

// The source mixes forms that must all be accepted: a '#' that starts a comment outside quotes but
// is kept inside them, negative bounds, a default given before or after the prompt, wording spread
// over two strings, and a text header with no argument kinds.
TEST_F(MessagesTempDir, SoundSourceRoundTripsThroughTheCompiledFile) {
  ASSERT_TRUE(compile_source("# options\n"
                             "option 6 number wait_days   # days\n"
                             "  range -5 365\n  default -5\n  prompt \"Days # to wait\"\nend\n"
                             "option 13 yesno bell\n  prompt \"Ring?\"\n  default yes\nend\n"
                             "text 46 s d\n  \"\\\"%-10s\\\" is 100%% over %3d\\n\"\n  \"\\a\\x7f\"\nend\n"
                             "text 42\n  \"New handle: \"\nend\n")
                  .ok());
  Catalogue catalogue;
  ASSERT_TRUE(host::messages::load_compiled(directory() / "test.mcv", &catalogue).ok());
  // The sizes are checked before the lookups below because operator[] adds an empty entry for a
  // number that is absent.
  ASSERT_EQ(catalogue.options.size(), 2u);
  EXPECT_EQ(catalogue.options[6].name, "wait_days");
  EXPECT_EQ(catalogue.options[6].prompt, "Days # to wait");
  EXPECT_EQ(catalogue.options[6].value, "-5");
  EXPECT_EQ(catalogue.options[6].low, -5);
  EXPECT_EQ(catalogue.options[13].value, "yes");
  EXPECT_EQ(catalogue.texts[46].kinds, "sd");
  // The two quoted lines are joined with nothing between them and the escapes are resolved, but
  // '%%' stays doubled: it belongs to the conversions and is left for formatting.
  EXPECT_EQ(catalogue.texts[46].wording, "\"%-10s\" is 100%% over %3d\n\a\x7f");
  EXPECT_EQ(catalogue.texts[42].kinds, "");
  EXPECT_EQ(catalogue.texts[42].wording, "New handle: ");
}

TEST_F(MessagesTempDir, DamagedCompiledFilesAreRefusedWhole) {
  ASSERT_TRUE(compile_source("option 2 string k\n  prompt \"p\"\n  default \"SYSOP\"\nend\n"
                             "text 20 s d\n  \"%s %d\\n\"\nend\n")
                  .ok());
  std::ifstream in(directory() / "test.mcv", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Catalogue catalogue;
  // The intact bytes must decode first, or the refusals below would prove nothing. This also fills
  // the catalogue, so the first cut shows that a failed decode empties what an earlier one left
  // there.
  ASSERT_TRUE(host::messages::decode_compiled(good, &catalogue).ok());
  // Tries every proper prefix, from no bytes at all to one byte short of the whole.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_FALSE(host::messages::decode_compiled(good.substr(0, cut), &catalogue).ok()) << cut;
    EXPECT_TRUE(catalogue.texts.empty() && catalogue.options.empty());
  }
  // Flips one bit in each byte in turn. Such a change can turn 'S' (0x53) into 's' (0x73), which
  // still reads as sound text, so checking lengths and structure alone is not enough to pass.
  for (std::size_t at = 0; at < good.size(); ++at) {
    std::string damaged = good;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    EXPECT_FALSE(host::messages::decode_compiled(damaged, &catalogue).ok()) << at;
  }
  // Bytes after the end are refused as well, and a file that is absent gives a failed status.
  EXPECT_FALSE(host::messages::decode_compiled(good + "x", &catalogue).ok());
  EXPECT_FALSE(host::messages::load_compiled(directory() / "absent.mcv", &catalogue).ok());
}

// ---- the module's own message source

const std::filesystem::path kModuleSource = VIDIRERO_SOURCE_DIR "/module/messages/vidirero.msg";

// Compiles the module's real source afresh for each test and loads the result. A failed ASSERT in
// SetUp makes the test body be skipped, so the tests can rely on a loaded catalogue_.
class ModuleMessages : public MessagesTempDir {
 protected:
  void SetUp() override {
    MessagesTempDir::SetUp();
    const host::Status compiled = host::messages::compile(kModuleSource, directory() / "vidirero.mcv");
    ASSERT_TRUE(compiled.ok()) << compiled.message();
    ASSERT_TRUE(host::messages::load_compiled(directory() / "vidirero.mcv", &catalogue_).ok());
  }
  Catalogue catalogue_;
};

// The sets are compared whole, so an added text fails the test just as a lost one does; a new
// number must be entered in these ranges too. Number 29 is left out because an option holds it,
// and options and texts share one numbering.
TEST_F(ModuleMessages, HasEveryTextTheModuleShows) {
  std::set<int> expected;
  for (int n = 20; n <= 28; ++n) expected.insert(n);
  for (int n = 30; n <= 72; ++n) expected.insert(n);
  for (int n = 74; n <= 77; ++n) expected.insert(n);
  std::set<int> present;
  for (const auto& [number, text] : catalogue_.texts) present.insert(number);
  EXPECT_EQ(present, expected);
}

TEST_F(ModuleMessages, HasEveryOptionWithItsKindAndRange) {
  using host::messages::OptionKind;
  struct Expected {
    int number;
    OptionKind kind;
    const char* name;
    long long low, high;
  };
  const Expected options[] = {
      {2, OptionKind::string, "use_key", 0, 0},           {3, OptionKind::string, "privileged_key", 0, 0},
      {4, OptionKind::string, "client_key", 0, 0},        {29, OptionKind::string, "forbidden_words", 0, 0},
      {6, OptionKind::number, "wait_days", 0, 365},       {10, OptionKind::number, "credit_charge", 0, 30000},
      {11, OptionKind::number, "day_charge", 0, 999},     {12, OptionKind::number, "max_handle_len", 3, 29},
      {13, OptionKind::yesno, "announce_changes", 0, 0},  {14, OptionKind::yesno, "announce_bell", 0, 0},
      {15, OptionKind::yesno, "normalise_handles", 0, 0}, {16, OptionKind::yesno, "check_forbidden", 0, 0},
      {17, OptionKind::yesno, "forward_mail", 0, 0},      {18, OptionKind::yesno, "copy_registry", 0, 0},
      {8, OptionKind::string, "log_file", 0, 0},          {9, OptionKind::yesno, "console_audit", 0, 0},
  };
  // Together with the lookup of each number below, the equal count rules out options that the
  // table does not list.
  EXPECT_EQ(catalogue_.options.size(), std::size(options));
  for (const Expected& e : options) {
    SCOPED_TRACE(e.name);
    // This must stop the test, since at() throws for a number that is absent.
    ASSERT_EQ(catalogue_.options.count(e.number), 1u);
    const auto& option = catalogue_.options.at(e.number);
    EXPECT_EQ(option.kind, e.kind);
    EXPECT_EQ(option.name, e.name);
    EXPECT_FALSE(option.prompt.empty());
    // Only number options have a range; the zeros in the other rows are fillers and are not
    // compared.
    if (e.kind == OptionKind::number) {
      EXPECT_EQ(option.low, e.low);
      EXPECT_EQ(option.high, e.high);
    }
  }
}

// The widest value a text argument takes: a 29-character handle unless the
// table names a shorter word, date or number text.
std::vector<msgarg> widest_arguments(int number, const std::string& kinds) {
  // 29 characters long, the upper bound of the max_handle_len option.
  static const char* const kHandle = "Abcdefghij Klmnopqrst Uvwxyz1";
  // Words are listed by argument position, counted from 0. A null entry, or a position past the
  // end of a list, falls back to the default for that argument's kind. For text 61 the first
  // argument is the handle and the second "disconnected".
  static const std::map<int, std::vector<const char*>> kWords = {
      {37, {nullptr, "are not", "is not"}},
      {45, {kHandle, "are not", "is not"}},
      {50, {nullptr, nullptr, "-2147483648", "UNLIMITED"}},
      {54, {nullptr, nullptr, "-2147483648"}},
      {61, {kHandle, "disconnected"}},
      {70, {kHandle, kHandle, "disconnected"}},
      {71, {kHandle, "12/31/2107", kHandle}},
  };
  std::vector<msgarg> args;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const auto words = kWords.find(number);
    const char* word = words != kWords.end() && i < words->second.size() ? words->second[i] : nullptr;
    // Numbers get wide values as well: 65535 takes five characters and -30000 six, as many as any
    // signed 16-bit value needs.
    if (kinds[i] == 's') args.push_back(msgarg{'s', word ? word : kHandle, 0});
    else args.push_back(msgarg{kinds[i], nullptr, kinds[i] == 'u' ? 65535 : -30000});
  }
  return args;
}

// Measures the texts after formatting, because the wording alone says little about the width: a
// '%s' of two characters grows to 29 with the longest handle. Each output line is measured on its
// own, and a last line without a newline counts too.
TEST_F(ModuleMessages, TerminalTextsFitAnEightyColumnScreen) {
  const std::set<int> client_texts = {21, 23, 24, 25, 26, 27, 28};  // sent as one line
  for (const auto& [number, text] : catalogue_.texts) {
    if (client_texts.count(number)) continue;
    const auto args = widest_arguments(number, text.kinds);
    std::istringstream lines(
        host::messages::format_wording(text.wording, text.kinds, args.data(), static_cast<int>(args.size())));
    std::string line;
    while (std::getline(lines, line)) {
      EXPECT_LE(line.size(), 79u) << "text " << number << ": " << line;
      EXPECT_EQ(line.find("<?"), std::string::npos) << "text " << number << ": " << line;
    }
  }
}

// Keeps the module's source and the probe list in step: both maps must hold the same numbers with
// the same kinds, so a change to a text's arguments has to be made in both places.
TEST_F(ModuleMessages, DeclaresTheArgumentKindsOfTheProbeList) {
  const std::filesystem::path tsv = VIDIRERO_TEST_DATA "/probe-messages.tsv";
  std::map<int, std::string> listed;
  std::ifstream in(tsv);
  ASSERT_TRUE(in) << "cannot read " << tsv;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    // Without this check a line with no tab would pass unnoticed: npos + 1 wraps to 0, and the
    // whole line would be taken as the kinds.
    ASSERT_NE(tab, std::string::npos) << line;
    // A line of 46, a tab and "sd" gives listed[46] = "sd"; nothing after the tab means a text
    // without arguments.
    listed[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
  }
  std::map<int, std::string> declared;
  ASSERT_TRUE(host::messages::read_declared_kinds(directory() / "vidirero.mcv", &declared).ok());
  EXPECT_EQ(declared, listed);
}

}  // namespace
