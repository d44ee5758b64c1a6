// conversion.cpp -- parsing and checking the conversions of message wordings.
#include "host/messages/conversion.h"

#include "host/base/requires.h"

namespace host::messages {
namespace {

// Splits printf-style wordings into conversions and compares them with the declared argument
// kinds. check_wording walks a wording, has parse_conversion measure and classify what starts at
// each percent sign, and uses needed_kind to match it with the next declared letter.
// parse_conversion reports malformed input through the flags of its result and still gives a
// length, so the walk can step over it and go on to collect further faults.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal field at WORDING[*AT]; advances *AT past it.  Returns the
// value, or kMaxFieldWidth + 1 when it is larger than the largest allowed.
int read_field(std::string_view wording, std::size_t* at) {
  int value = 0;
  while (*at < wording.size() && is_digit(wording[*at])) {
    // Stops accumulating once the value is over the limit, so a long run of digits cannot
    // overflow, yet every digit is still consumed: 9999 stops at 999 and returns 256.
    if (value <= kMaxFieldWidth) value = value * 10 + (wording[*at] - '0');
    ++*at;
  }
  return value > kMaxFieldWidth ? kMaxFieldWidth + 1 : value;
}

bool is_length_modifier(char c) {
  return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't';
}

}  // namespace

Conversion parse_conversion(std::string_view wording, std::size_t at) {
  REQUIRES(at < wording.size() && wording[at] == '%');
  Conversion c;
  std::size_t i = at + 1;
  bool valid = true;
  bool decorated = false;  // flags, width or precision seen
  for (; i < wording.size(); ++i) {
    const char f = wording[i];
    // A zero here is a flag, so "%05d" gives zero and width 5.
    if (f == '-') c.left = true;
    else if (f == '0') c.zero = true;
    else if (f == '+') c.plus = true;
    else if (f == ' ') c.space = true;
    else if (f == '#') valid = false;
    else break;
    decorated = true;
  }
  if (i < wording.size() && wording[i] == '*') {
    valid = false;
    ++i;
  } else if (i < wording.size() && is_digit(wording[i])) {
    c.width = read_field(wording, &i);
    decorated = true;
  }
  if (i < wording.size() && wording[i] == '.') {
    ++i;
    decorated = true;
    if (i < wording.size() && wording[i] == '*') {
      valid = false;
      ++i;
    } else {
      // A point with no digits after it gives precision 0, not the -1 that means none.
      c.precision = read_field(wording, &i);
    }
  }
  if (c.width > kMaxFieldWidth || c.precision > kMaxFieldWidth) valid = false;
  while (i < wording.size() && is_length_modifier(wording[i])) {
    valid = false;
    ++i;
  }
  // The wording ended inside the conversion: the length covers the rest and supported stays false.
  if (i >= wording.size()) {
    c.length = i - at;
    return c;
  }
  const char type = wording[i];
  c.length = i + 1 - at;
  if (type == '%') {
    // Only the bare pair counts; "%5%" is neither a literal percent nor supported.
    c.literal_percent = valid && !decorated;
    return c;
  }
  if (type == 's' || type == 'd' || type == 'i' || type == 'u') {
    c.supported = valid;
    c.type = type;
  }
  return c;
}

char needed_kind(const Conversion& conversion) {
  if (conversion.type == 's') return 's';
  if (conversion.type == 'u') return 'u';
  return 'd';
}

std::vector<WordingFault> check_wording(std::string_view wording, std::string_view kinds) {
  std::vector<WordingFault> faults;
  std::size_t place = 0;
  for (std::size_t i = 0; i < wording.size(); ++i) {
    if (wording[i] != '%') continue;
    const Conversion c = parse_conversion(wording, i);
    const std::string written(wording.substr(i, c.length));
    if (!c.literal_percent) {
      if (!c.supported) {
        faults.push_back({i, "unsupported conversion '" + written + "' (use %s, %d, %u or %%)"});
      } else if (place >= kinds.size()) {
        faults.push_back(
            {i, "conversion '" + written + "' has no argument: the text declares " + std::to_string(kinds.size())});
      } else if (needed_kind(c) != kinds[place]) {
        faults.push_back({i, "conversion '" + written + "' is argument " + std::to_string(place + 1) + ", declared '" +
                                 std::string(1, kinds[place]) + "'"});
      }
      // An unsupported conversion uses up a place too, so the ones after it are still compared
      // with their own arguments.
      ++place;
    }
    // Leaves i on the conversion's last byte, since the loop adds one more. This keeps the second
    // sign of "%%" from starting a new conversion.
    i += c.length - 1;
  }
  if (place < kinds.size()) {
    faults.push_back({std::string_view::npos, "the text declares " + std::to_string(kinds.size()) +
                                                  " arguments but its wording uses " + std::to_string(place)});
  }
  return faults;
}

}  // namespace host::messages
