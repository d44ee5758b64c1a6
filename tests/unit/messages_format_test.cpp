// messages_format_test.cpp -- filling wordings: every conversion takes the
// argument at its place only when its kind fits, and anything else shows a
// marker instead of reading a wrong argument; and the probe texts.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "host/messages/catalogue.h"

namespace {

// Fills msgarg by position: kind letter, text pointer, number. A text leaves the number at 0 and
// the number builders leave the pointer null, so reading the wrong member would show up in the
// expected text.
msgarg text(const char* s) { return msgarg{'s', s, 0}; }
msgarg signed_number(long long n) { return msgarg{'d', nullptr, n}; }
// The parameter is signed, so the largest value a row can pass is LLONG_MAX. That is why
// "extremes" expects 9223372036854775807 from %u.
msgarg unsigned_number(long long n) { return msgarg{'u', nullptr, n}; }

// One row of the wording table. The letters in kinds declare what each conversion may take, apart
// from the kind each argument carries itself, and both must fit: "conversion_not_declared" passes
// a number to %d, but the declared "s" still turns it into a marker.
struct FormatCase {
  const char* name;
  const char* wording;
  // One letter per conversion, in order; spaces between letters are skipped, so "d s" means the
  // same as "ds", and %i is declared as d.
  const char* kinds;
  std::vector<msgarg> args;
  const char* expected;
};

// A marker repeats the whole conversion and still uses up its place. In "star_width" the refused
// %*d takes place one, so %s finds "x" at place two and the result is "<?%*d?>|x". An unsigned
// argument fits %d only up to INT_MAX, while a signed one may be as low as LLONG_MIN.
const FormatCase kCases[] = {
    // Conversions that fit, with flags, widths and precisions.
    {"plain",
     "%s has %d credits and %u days\n",
     "sdu",
     {text("Bob"), signed_number(-12), unsigned_number(65535)},
     "Bob has -12 credits and 65535 days\n"},
    {"literal_percent", "100%% of %s", "s", {text("it")}, "100% of it"},
    {"widths",
     "[%-6s][%6s][%5d][%-5d][%05d][%+d][% d]",
     "ssddddd",
     {text("ab"), text("ab"), signed_number(42), signed_number(42), signed_number(-42), signed_number(7),
      signed_number(7)},
     "[ab    ][    ab][   42][42   ][-0042][+7][ 7]"},
    {"precision",
     "[%.2s][%.3d][%8.3u]",
     "sdu",
     {text("abcdef"), signed_number(5), unsigned_number(9)},
     "[ab][005][     009]"},
    {"i_is_signed", "%i", "d", {signed_number(-3)}, "-3"},
    {"extremes",
     "%d %u",
     "du",
     {signed_number(LLONG_MIN), unsigned_number(LLONG_MAX)},
     "-9223372036854775808 9223372036854775807"},
    {"null_text_is_empty", "[%s]", "s", {msgarg{'s', nullptr, 0}}, "[]"},
    {"extra_arguments_ignored", "%s", "s", {text("a"), text("b")}, "a"},
    {"kinds_as_listed", "%d %s", "d s", {signed_number(1), text("x")}, "1 x"},
    // Arguments that may stand in for each other.
    {"unsigned_for_signed_fits", "%d", "d", {unsigned_number(INT_MAX)}, "2147483647"},
    {"unsigned_for_signed_too_big", "%d", "d", {unsigned_number(1LL + INT_MAX)}, "<?%d?>"},
    {"non_negative_signed_for_unsigned", "%u", "u", {signed_number(12)}, "12"},
    {"negative_signed_for_unsigned", "%u", "u", {signed_number(-1)}, "<?%u?>"},
    // Faults: each renders a marker and reads nothing.
    {"number_for_text", "[%s]", "s", {signed_number(5)}, "[<?%s?>]"},
    {"text_for_number", "[%5d]", "d", {text("five")}, "[<?%5d?>]"},
    {"conversion_not_declared", "%d", "s", {signed_number(5)}, "<?%d?>"},
    {"missing_argument", "%s and %s", "ss", {text("one")}, "one and <?%s?>"},
    {"no_arguments", "%s", "s", {}, "<?%s?>"},
    {"percent_n", "a%nb", "d", {signed_number(1)}, "a<?%n?>b"},
    {"star_width", "%*d|%s", "ds", {signed_number(1), text("x")}, "<?%*d?>|x"},
    {"length_modifier", "%lld", "d", {signed_number(1)}, "<?%lld?>"},
    {"other_letters",
     "%x %c %p %f",
     "dddd",
     {signed_number(1), signed_number(1), signed_number(1), signed_number(1)},
     "<?%x?> <?%c?> <?%p?> <?%f?>"},
    {"huge_width", "%999999999s", "s", {text("a")}, "<?%999999999s?>"},
    {"alternate_flag", "%#d", "d", {signed_number(1)}, "<?%#d?>"},
    {"decorated_percent", "%5%", "", {}, "<?%5%?>"},
    {"percent_at_end", "50%", "", {}, "50<?%?>"},
    {"unknown_argument_kind", "%d", "d", {msgarg{'x', nullptr, 1}}, "<?%d?>"},
};

// The instances run as Table/FormatWording, so the plain FormatWording test further down can use
// the same name without joining this fixture.
class FormatWording : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatWording, RendersFittingArgumentsAndMarksTheRest) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(host::messages::format_wording(c.wording, c.kinds, c.args.data(), static_cast<int>(c.args.size())),
            c.expected);
}

// GoogleTest accepts only unique names of letters, digits and underscores here, so a new row's
// name must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, FormatWording, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Neither half of the pointer and count pair is enough alone: a null pointer with count 3 and a
// good pointer with count -1 both act as no arguments.
TEST(FormatWording, NullArgumentsWithACountReadNothing) {
  EXPECT_EQ(host::messages::format_wording("%s", "s", nullptr, 3), "<?%s?>");
  const msgarg one = text("x");
  EXPECT_EQ(host::messages::format_wording("%s", "s", &one, -1), "<?%s?>");
}

struct ProbeCase {
  const char* name;
  int number;
  std::vector<msgarg> args;
  const char* expected;
};

// Fields are joined without escaping, so "a|b" looks like two fields. A null text still leaves its
// separator: "<47|>" has one empty argument, where "<47>" would have none.
const ProbeCase kProbes[] = {
    {"no_arguments", 42, {}, "<42>\n"},
    {"text_and_number", 46, {text("Bob the Great"), signed_number(15)}, "<46|Bob the Great|15>\n"},
    {"texts_as_they_are", 53, {text("a|b"), text("line\n")}, "<53|a|b|line\n>\n"},
    {"signed_and_unsigned",
     54,
     {signed_number(-100), signed_number(7), text("-3"), unsigned_number(65535)},
     "<54|-100|7|-3|65535>\n"},
    {"null_text", 47, {msgarg{'s', nullptr, 0}}, "<47|>\n"},
};

class ProbeText : public ::testing::TestWithParam<ProbeCase> {};

// No wording or kinds are passed: the probe text depends on the number and the arguments alone.
TEST_P(ProbeText, ListsTheNumberAndEveryArgument) {
  const ProbeCase& c = GetParam();
  EXPECT_EQ(host::messages::probe_text(c.number, c.args.data(), static_cast<int>(c.args.size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ProbeText, ::testing::ValuesIn(kProbes),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
