// compiled_file.cpp -- writing and validating compiled message files.
#include "host/messages/compiled_file.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "host/messages/conversion.h"

namespace host::messages {

// Turns a Catalogue into the bytes of a compiled message file and back. encode_compiled writes the
// header, the counts, the options, the texts and, through checksum_line, a hash of all that.
// load_compiled reads a file whole and passes it to decode_compiled, which has decode_records walk
// the bytes with a single forward-moving Reader. read_option and read_text each consume one record
// from that Reader, so reading must follow the order in which the encoder wrote. Bad input
// surfaces as an empty optional or an error Status, and decode_compiled then empties the
// catalogue.
char kind_letter(OptionKind kind) {
  switch (kind) {
    case OptionKind::string: return 's';
    case OptionKind::number: return 'n';
    case OptionKind::yesno: return 'y';
  }
  return '?';
}

namespace {

constexpr std::string_view kMagicWord = "VIDIRERO-MCV";
constexpr std::string_view kVersion = "1";
// The most, 1 MiB, that a record header may claim for a single name, prompt, value or wording.
constexpr std::size_t kMaxFieldBytes = 1u << 20;

// FNV-1a: XOR first, then multiply, with the product wrapping modulo 2^64. Changing the order or a
// constant would make existing files fail their checksum.
uint64_t fnv1a(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) {
    // The cast keeps a byte above 127 from being sign-extended into the upper bits where char is
    // signed.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// Fills from the last digit backwards, four bits a step, so leading zeros stay: 255 gives fourteen
// zeros and then ff. Fixed width and lower case matter because decode_records compares the
// checksum as text.
std::string hex64(uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = digits[value & 15];
  return out;
}

// A bounds-checked cursor over the file's bytes.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  std::size_t position() const { return at_; }
  bool at_end() const { return at_ == bytes_.size(); }

  // The words of the next line, which must end with '\n'.
  std::optional<std::vector<std::string_view>> line_words() {
    const std::size_t end = bytes_.find('\n', at_);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = bytes_.substr(at_, end - at_);
    at_ = end + 1;
    std::vector<std::string_view> words;
    // Every blank ends a word, so two in a row give an empty word between them. The words are
    // views into bytes_ and stay valid when the cursor moves on.
    while (!line.empty()) {
      const std::size_t blank = line.find(' ');
      words.push_back(line.substr(0, blank));
      if (blank == std::string_view::npos) break;
      line.remove_prefix(blank + 1);
    }
    return words;
  }

  std::optional<std::string> take(std::size_t count) {
    // Compares with what is left instead of adding count to at_, since that sum could wrap for a
    // huge count.
    if (count > bytes_.size() - at_) return std::nullopt;
    std::string out(bytes_.substr(at_, count));
    at_ += count;
    return out;
  }

  bool take_newline() {
    if (at_ >= bytes_.size() || bytes_[at_] != '\n') return false;
    ++at_;
    return true;
  }

 private:
  std::string_view bytes_;
  // Never exceeds bytes_.size(), so the subtraction in take cannot wrap. A read that fails leaves
  // it where it was.
  std::size_t at_ = 0;
};

// The whole word must be the number: 12 passes, 12x and +12 do not. A value too large for Number
// is refused, and so is a minus sign when Number is unsigned.
template <typename Number>
std::optional<Number> number_of(std::string_view word) {
  Number value{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

std::optional<std::size_t> length_of(std::string_view word) {
  const auto length = number_of<std::size_t>(word);
  if (!length || *length > kMaxFieldBytes) return std::nullopt;
  return length;
}

// Reads "WORD COUNT\n".
std::optional<std::size_t> read_count(Reader& reader, std::string_view word) {
  const auto words = reader.line_words();
  if (!words || words->size() != 2 || (*words)[0] != word) return std::nullopt;
  const auto count = number_of<std::size_t>((*words)[1]);
  // Bounds the record loops of decode_records before they start.
  if (!count || *count > 100000) return std::nullopt;
  return count;
}

// The inverse of kind_letter; a new kind needs a letter in both.
std::optional<OptionKind> option_kind_of(std::string_view word) {
  if (word == "s") return OptionKind::string;
  if (word == "n") return OptionKind::number;
  if (word == "y") return OptionKind::yesno;
  return std::nullopt;
}

// The bodies are counted by length and could carry a NUL, at which C code would see the string
// end.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Stores the entry as the last step, after every check, so a refused record adds nothing to the
// catalogue.
Status read_option(Reader& reader, Catalogue* catalogue) {
  const auto words = reader.line_words();
  if (!words || words->size() != 8 || (*words)[0] != "O") return Status::Error("bad option record");
  OptionEntry entry;
  const auto number = number_of<int>((*words)[1]);
  const auto kind = option_kind_of((*words)[2]);
  const auto low = number_of<long long>((*words)[3]);
  const auto high = number_of<long long>((*words)[4]);
  const auto name_length = length_of((*words)[5]);
  const auto prompt_length = length_of((*words)[6]);
  const auto value_length = length_of((*words)[7]);
  // The range must be in order for every kind, not just for numbers; an option that has none
  // passes with 0 and 0.
  if (!number || *number < 0 || !kind || !low || !high || *low > *high || !name_length || !prompt_length ||
      !value_length) {
    return Status::Error("bad option record");
  }
  // The three bodies lie back to back with no separator, so only the lengths and this order tell
  // them apart.
  auto name = reader.take(*name_length);
  auto prompt = reader.take(*prompt_length);
  auto value = reader.take(*value_length);
  if (!name || !prompt || !value || !reader.take_newline()) return Status::Error("truncated option record");
  if (has_nul(*name) || has_nul(*prompt) || has_nul(*value)) return Status::Error("NUL in option record");
  if (catalogue->options.count(*number)) return Status::Error("duplicate option " + std::to_string(*number));
  // The default must itself be a number within the range: with 1 to 10, a value of 10 is accepted
  // and 11 refused.
  if (*kind == OptionKind::number) {
    const auto parsed = number_of<long long>(*value);
    if (!parsed || *parsed < *low || *parsed > *high)
      return Status::Error("bad value of option " + std::to_string(*number));
  }
  if (*kind == OptionKind::yesno && *value != "yes" && *value != "no") {
    return Status::Error("bad value of option " + std::to_string(*number));
  }
  entry.number = *number;
  entry.kind = *kind;
  entry.low = *low;
  entry.high = *high;
  entry.name = std::move(*name);
  entry.prompt = std::move(*prompt);
  entry.value = std::move(*value);
  catalogue->options[entry.number] = std::move(entry);
  return Status::Ok();
}

// A text without arguments is written as a dash so that its header still has four words; an empty
// word is therefore malformed.
std::optional<std::string> kinds_of(std::string_view word) {
  if (word == "-") return std::string();
  for (char k : word) {
    if (k != 's' && k != 'd' && k != 'u') return std::nullopt;
  }
  if (word.empty()) return std::nullopt;
  return std::string(word);
}

Status read_text(Reader& reader, Catalogue* catalogue) {
  const auto words = reader.line_words();
  if (!words || words->size() != 4 || (*words)[0] != "T") return Status::Error("bad text record");
  const auto number = number_of<int>((*words)[1]);
  const auto kinds = kinds_of((*words)[2]);
  const auto length = length_of((*words)[3]);
  if (!number || *number < 0 || !kinds || !length) return Status::Error("bad text record");
  auto wording = reader.take(*length);
  if (!wording || !reader.take_newline()) return Status::Error("truncated text record");
  if (has_nul(*wording)) return Status::Error("NUL in text " + std::to_string(*number));
  // Options and texts share one set of numbers. All options have been read by now, so testing both
  // maps also catches a text that reuses an option's number.
  if (catalogue->texts.count(*number) || catalogue->options.count(*number)) {
    return Status::Error("duplicate number " + std::to_string(*number));
  }
  // The wording "%s: %d" passes with kinds sd, but fails with s (no argument for %d), ds (wrong
  // kinds) and sdu (one argument unused).
  if (!check_wording(*wording, *kinds).empty()) {
    return Status::Error("text " + std::to_string(*number) + " does not fit its argument kinds");
  }
  catalogue->texts[*number] = TextEntry{*number, *kinds, std::move(*wording)};
  return Status::Ok();
}

Status decode_records(std::string_view bytes, Catalogue* catalogue) {
  Reader reader(bytes);
  const auto magic = reader.line_words();
  if (!magic || magic->size() != 2 || (*magic)[0] != kMagicWord || (*magic)[1] != kVersion) {
    return Status::Error("not a compiled message file of version 1");
  }
  const auto options = read_count(reader, "options");
  const auto texts = read_count(reader, "texts");
  if (!options || !texts) return Status::Error("bad counts");
  for (std::size_t i = 0; i < *options; ++i) {
    Status s = read_option(reader, catalogue);
    if (!s.ok()) return s;
  }
  for (std::size_t i = 0; i < *texts; ++i) {
    Status s = read_text(reader, catalogue);
    if (!s.ok()) return s;
  }
  // Taken before the checksum line is read, because the hash covers exactly the bytes up to here.
  const std::size_t body_end = reader.position();
  const auto checksum = reader.line_words();
  if (!checksum || checksum->size() != 2 || (*checksum)[0] != "checksum") return Status::Error("no checksum");
  // The records are parsed before this test, so their own checks have to cope with damaged bytes
  // without help from the checksum.
  if ((*checksum)[1] != hex64(fnv1a(bytes.substr(0, body_end)))) return Status::Error("checksum mismatch");
  if (!reader.at_end()) return Status::Error("data after the checksum");
  return Status::Ok();
}

}  // namespace

// The maps iterate in ascending number order, so equal catalogues always encode to the same bytes.
std::string encode_compiled(const Catalogue& catalogue) {
  std::ostringstream out;
  out << kMagicWord << ' ' << kVersion << '\n'
      << "options " << catalogue.options.size() << '\n'
      << "texts " << catalogue.texts.size() << '\n';
  for (const auto& [number, o] : catalogue.options) {
    // Option 5, a yesno named AB with prompt P, value no and no range, becomes the line "O 5 y 0 0
    // 2 1 2" followed by the line "ABPno".
    out << "O " << number << ' ' << kind_letter(o.kind) << ' ' << o.low << ' ' << o.high << ' ' << o.name.size() << ' '
        << o.prompt.size() << ' ' << o.value.size() << '\n'
        << o.name << o.prompt << o.value << '\n';
  }
  for (const auto& [number, t] : catalogue.texts) {
    out << "T " << number << ' ' << (t.kinds.empty() ? "-" : t.kinds) << ' ' << t.wording.size() << '\n'
        << t.wording << '\n';
  }
  std::string body = out.str();
  return body + checksum_line(body);
}

std::string checksum_line(std::string_view body) { return "checksum " + hex64(fnv1a(body)) + "\n"; }

Status decode_compiled(std::string_view bytes, Catalogue* catalogue) {
  *catalogue = Catalogue();
  Status s = decode_records(bytes, catalogue);
  // Records read before the error are already stored, so they are dropped here.
  if (!s.ok()) *catalogue = Catalogue();
  return s;
}

Status load_compiled(const std::filesystem::path& path, Catalogue* catalogue) {
  *catalogue = Catalogue();
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return Status::Error(path.string() + ": " + error.message());
  // Tested before the buffer is allocated, which bounds the memory a file can claim.
  if (size > kMaxCompiledFileSize) return Status::Error(path.string() + ": file too large");
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // The read fails when fewer bytes arrive than file_size reported, so a file that shrank in
  // between is an error. An empty file gets past this point and is refused for its missing header.
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    return Status::Error(path.string() + ": cannot read");
  }
  Status s = decode_compiled(bytes, catalogue);
  if (!s.ok()) return Status::Error(path.string() + ": " + s.message());
  return Status::Ok();
}

}  // namespace host::messages
