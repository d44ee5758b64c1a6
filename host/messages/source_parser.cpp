// source_parser.cpp -- the block parser of message sources: one state per
// kind of block, faults collected with their line so that the sysop sees all
// of them in one run of the compiler.
#include "host/messages/source_parser.h"

#include <charconv>
#include <map>
#include <optional>

#include "host/messages/conversion.h"
#include "host/messages/source_tokens.h"

namespace host::messages {
namespace {

// Inclusive upper bound. claim_number checks it before narrowing the parsed long long to int, so
// that cast cannot lose a value.
constexpr int kHighestNumber = 32767;

// Accepts a word only when from_chars consumes all of it: "-12" gives -12, while "12x", "+5" and a
// number too large for long long give nullopt. Callers therefore report overflow the same way as
// bad syntax.
std::optional<long long> parse_integer(std::string_view word) {
  long long value = 0;
  const char* first = word.data();
  const char* last = word.data() + word.size();
  if (word.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

// The first character must be a letter, so "max_2" passes while "2max" and "_max" do not. Explicit
// ranges keep the check independent of the locale.
bool is_name(std::string_view word) {
  if (word.empty() || !(word[0] >= 'a' && word[0] <= 'z')) return false;
  for (char c : word) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// A state machine fed by read_line one line at a time. A sound header fills option_ or text_ and
// opens that block; the lines after it add to the pending entry, and finish_block checks the entry
// and stores it in the catalogue only if it has no fault. After the last line, finish must run to
// catch an open block, and only then may faults be called.
class SourceParser {
 public:
  SourceParser(const std::string& label, Catalogue* catalogue) : label_(label), catalogue_(catalogue) {}

  void read_line(int line, std::string_view text) {
    std::string fault;
    auto tokens = tokenize_source_line(text, &fault);
    // A line that cannot be split leaves block_ as it was, so parsing goes on in the same block on
    // the next line.
    if (!tokens) return report(line, fault);
    if (tokens->empty()) return;
    const SourceToken& first = (*tokens)[0];
    // Only an unquoted first word counts, so a wording line such as "text" in quotes stays part of
    // its text.
    const bool starts_block = !first.quoted && (first.text == "option" || first.text == "text");
    if (block_ != Block::none && starts_block) {
      report(line, "the block of line " + std::to_string(block_line_) + " has no 'end'");
      // Closing the old block sets block_ to none, so the switch below sends this same line to
      // read_outside as a fresh header. One missing 'end' thus costs one report and does not
      // swallow the next block.
      finish_block();
    }
    switch (block_) {
      case Block::none: return read_outside(line, *tokens);
      case Block::option: return read_option_line(line, *tokens);
      case Block::text: return read_text_line(line, *tokens);
      // The body of a block with a faulty header is passed over silently until its bare 'end', so
      // one bad header does not yield a fault for each line under it.
      case Block::skipping:
        if (!first.quoted && first.text == "end") block_ = Block::none;
        return;
    }
  }

  void finish() {
    if (block_ != Block::none) {
      report(block_line_, "the block has no 'end'");
      finish_block();
    }
  }

  // Moves the list out, so it is meant to be called once, at the end.
  std::vector<std::string> faults() { return std::move(faults_); }

 private:
  enum class Block { none, option, text, skipping };

  // Gathers an option's lines in whatever order they come. The flags record what was written,
  // since the values in the entry cannot tell a missing line from one that gives the same value.
  struct PendingOption {
    OptionEntry entry;
    bool has_range = false;
    bool has_prompt = false;
    // Kept as a raw token until the block ends, because the range it must lie in may be written
    // after it. default_line lets a late fault still point at the default's own line.
    std::optional<SourceToken> default_value;
    int default_line = 0;
  };

  struct PendingText {
    TextEntry entry;
    // One entry per quoted line, in rising offset order; line_of relies on that order.
    std::vector<std::pair<std::size_t, int>> line_starts;  // wording offset, source line
  };

  void report(int line, const std::string& what) {
    faults_.push_back(label_ + ":" + std::to_string(line) + ": " + what);
  }

  // Checks NUMBER of a block header at LINE; false (reported) when unusable.
  bool claim_number(int line, const SourceToken& token, int* number) {
    // A quoted number is refused even if its digits are valid.
    const auto value = token.quoted ? std::nullopt : parse_integer(token.text);
    if (!value || *value < 0 || *value > kHighestNumber) {
      report(line, "'" + token.text + "' is not a number from 0 to " + std::to_string(kHighestNumber));
      return false;
    }
    *number = static_cast<int>(*value);
    // emplace leaves an existing entry alone, so each later duplicate is reported against the
    // first declaration. The number stays claimed even if its block proves faulty afterwards.
    const auto [seen, fresh] = number_lines_.emplace(*number, line);
    if (!fresh) {
      report(line, "duplicate number " + std::to_string(*number) + " (first declared at line " +
                       std::to_string(seen->second) + ")");
      return false;
    }
    return true;
  }

  void read_outside(int line, const std::vector<SourceToken>& tokens) {
    const SourceToken& first = tokens[0];
    if (!first.quoted && first.text == "option") return start_option(line, tokens);
    if (!first.quoted && first.text == "text") return start_text(line, tokens);
    report(line, "expected 'option' or 'text', found '" + first.text + "'");
  }

  void open_block(Block block, int line) {
    block_ = block;
    block_line_ = line;
  }

  void start_option(int line, const std::vector<SourceToken>& tokens) {
    // Opened as skipping first, so that every early return below leaves the body to be skipped.
    // Only a fully sound header switches the state to Block::option.
    open_block(Block::skipping, line);
    if (tokens.size() != 4) return report(line, "expected 'option NUMBER KIND NAME'");
    PendingOption option;
    const std::string& kind = tokens[2].text;
    // Faults are gathered in sound instead of returning at once, so a bad number, kind and name in
    // one header are all reported in one run.
    bool sound = claim_number(line, tokens[1], &option.entry.number);
    if (kind == "string") option.entry.kind = OptionKind::string;
    else if (kind == "number") option.entry.kind = OptionKind::number;
    else if (kind == "yesno") option.entry.kind = OptionKind::yesno;
    else {
      report(line, "unknown option kind '" + kind + "' (string, number or yesno)");
      sound = false;
    }
    const std::string& name = tokens[3].text;
    if (tokens[3].quoted || !is_name(name)) {
      report(line, "'" + name + "' is not an option name (lower case letters, digits, '_')");
      sound = false;
    } else if (!option_names_.emplace(name, line).second) {
      report(line, "duplicate option name '" + name + "'");
      sound = false;
    }
    if (!sound) return;
    option.entry.name = name;
    // Replaces the whole pending option, so no flag or default of an earlier block carries over.
    option_ = std::move(option);
    block_ = Block::option;
  }

  void read_option_line(int line, const std::vector<SourceToken>& tokens) {
    // A quoted first word becomes an empty string, which matches no keyword and falls through to
    // the report at the end.
    const std::string& word = tokens[0].quoted ? std::string() : tokens[0].text;
    if (word == "end" && tokens.size() == 1) return finish_block();
    if (word == "range" && tokens.size() == 3) {
      std::optional<long long> low, high;
      if (!tokens[1].quoted) low = parse_integer(tokens[1].text);
      if (!tokens[2].quoted) high = parse_integer(tokens[2].text);
      if (option_.entry.kind != OptionKind::number) return report(line, "only a number option has a range");
      if (!low || !high || *low > *high) return report(line, "expected 'range LOW HIGH' with LOW <= HIGH");
      // A repeated range, prompt or default line replaces the earlier one; the last one written
      // counts.
      option_.entry.low = *low;
      option_.entry.high = *high;
      option_.has_range = true;
      return;
    }
    if (word == "prompt" && tokens.size() == 2 && tokens[1].quoted) {
      option_.entry.prompt = tokens[1].text;
      option_.has_prompt = true;
      return;
    }
    if (word == "default" && tokens.size() == 2) {
      option_.default_value = tokens[1];
      option_.default_line = line;
      return;
    }
    report(line, "expected 'range LOW HIGH', 'prompt \"TEXT\"', 'default VALUE' or 'end'");
  }

  // Sets the option's value from its default; false (reported) when unfit.
  bool take_default(PendingOption& option) {
    const SourceToken& value = *option.default_value;
    const int line = option.default_line;
    OptionEntry& entry = option.entry;
    switch (entry.kind) {
      case OptionKind::string: entry.value = value.text; return true;
      case OptionKind::yesno:
        if (value.quoted || (value.text != "yes" && value.text != "no")) {
          report(line, "the default of a yesno option is yes or no");
          return false;
        }
        entry.value = value.text;
        return true;
      case OptionKind::number: {
        const auto number = value.quoted ? std::nullopt : parse_integer(value.text);
        if (!number) {
          report(line, "the default of a number option is a decimal number");
          return false;
        }
        // Both ends are allowed: with range 1 10, a default of 10 passes and 11 is reported.
        // Without a range the check is skipped, since finish_option has already reported its
        // absence.
        if (option.has_range && (*number < entry.low || *number > entry.high)) {
          report(line, "default " + value.text + " out of range " + std::to_string(entry.low) + ".." +
                           std::to_string(entry.high));
          return false;
        }
        // Written back from the parsed number, so "007" is stored as "7".
        entry.value = std::to_string(*number);
        return true;
      }
    }
    return false;
  }

  // Runs each check even after one fails, so an empty option block reports its missing prompt and
  // default together, and its range too if it is a number option.
  void finish_option() {
    bool sound = true;
    if (option_.entry.kind == OptionKind::number && !option_.has_range) {
      report(block_line_, "a number option needs a range");
      sound = false;
    }
    if (!option_.has_prompt) {
      report(block_line_, "the option has no prompt");
      sound = false;
    }
    if (!option_.default_value) {
      report(block_line_, "the option has no default");
      sound = false;
    } else if (!take_default(option_)) {
      sound = false;
    }
    if (sound) catalogue_->options[option_.entry.number] = option_.entry;
  }

  void start_text(int line, const std::vector<SourceToken>& tokens) {
    open_block(Block::skipping, line);
    if (tokens.size() < 2) return report(line, "expected 'text NUMBER [KIND ...]'");
    PendingText text;
    bool sound = claim_number(line, tokens[1], &text.entry.number);
    // '-' means no arguments only when it stands alone; in "text 5 - s" the loop below reports it
    // as an unknown kind.
    const bool none = tokens.size() == 3 && !tokens[2].quoted && tokens[2].text == "-";
    for (std::size_t i = 2; i < tokens.size() && !none; ++i) {
      const std::string& kind = tokens[i].text;
      if (tokens[i].quoted || (kind != "s" && kind != "d" && kind != "u")) {
        report(line, "unknown argument kind '" + kind + "' (s, d, u, or - for none)");
        sound = false;
      } else {
        text.entry.kinds += kind;
      }
    }
    if (!sound) return;
    text_ = std::move(text);
    block_ = Block::text;
  }

  void read_text_line(int line, const std::vector<SourceToken>& tokens) {
    if (tokens.size() == 1 && !tokens[0].quoted && tokens[0].text == "end") return finish_block();
    if (tokens.size() != 1 || !tokens[0].quoted) {
      return report(line, "expected a quoted wording line or 'end'");
    }
    // The offset is taken before the append, so it marks where this line's bytes begin in the
    // joined wording.
    text_.line_starts.emplace_back(text_.entry.wording.size(), line);
    text_.entry.wording += tokens[0].text;
  }

  // The source line of wording offset OFFSET (npos: the header's line).
  int line_of(std::size_t offset) const {
    int line = block_line_;
    for (const auto& [start, source_line] : text_.line_starts) {
      if (offset != std::string::npos && start <= offset) line = source_line;
    }
    return line;
  }

  void finish_text() {
    // Tests the lines and not the wording, so a text made of a single "" is allowed and is stored
    // empty.
    if (text_.line_starts.empty()) return report(block_line_, "the text has no wording lines");
    // The check runs on the joined wording, so a conversion split over two quoted lines is seen
    // whole.
    const auto faults = check_wording(text_.entry.wording, text_.entry.kinds);
    for (const WordingFault& fault : faults) report(line_of(fault.offset), fault.what);
    if (faults.empty()) catalogue_->texts[text_.entry.number] = text_.entry;
  }

  // A skipping block matches neither test and is closed without storing anything.
  void finish_block() {
    if (block_ == Block::option) finish_option();
    if (block_ == Block::text) finish_text();
    block_ = Block::none;
  }

  // A reference, not a copy: the label must outlive the parser, as it does in parse_source.
  const std::string& label_;
  Catalogue* catalogue_;
  std::vector<std::string> faults_;
  // Number to the line that first claimed it, shared by options and texts so that the two cannot
  // use the same number.
  std::map<int, int> number_lines_;
  std::map<std::string, int> option_names_;
  Block block_ = Block::none;
  int block_line_ = 0;
  PendingOption option_;
  PendingText text_;
};

}  // namespace

std::vector<std::string> parse_source(std::string_view content, const std::string& label, Catalogue* catalogue) {
  *catalogue = Catalogue();
  SourceParser parser(label, catalogue);
  int line = 0;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    // The last line may lack a newline. Content that ends in one gives no extra empty line,
    // because start then equals the size and the loop stops.
    if (end == std::string_view::npos) end = content.size();
    parser.read_line(++line, content.substr(start, end - start));
    start = end + 1;
  }
  parser.finish();
  return parser.faults();
}

}  // namespace host::messages
