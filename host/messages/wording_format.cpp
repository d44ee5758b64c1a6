// wording_format.cpp -- fills a message wording with its arguments, and
// makes the probe texts that tests see in place of wordings.
//
// The formatter never hands the wording to printf: it walks the conversions
// itself, and each one takes the argument at its place only when that
// argument is of the kind the conversion needs.  Anything else renders as a
// visible marker such as "<?%d?>", so an edited wording can show a fault but never
// read a wrong argument.  Output is built in a std::string, so no width or
// argument can overflow anything.
#include <climits>
#include <string>

#include "host/messages/catalogue.h"
#include "host/messages/conversion.h"

namespace host::messages {
namespace {

// Pads BODY (after SIGN) to the conversion's width.
std::string pad(const Conversion& c, const std::string& sign, const std::string& body, bool zero_fill) {
  const std::size_t used = sign.size() + body.size();
  const std::size_t fill =
      c.width > 0 && static_cast<std::size_t>(c.width) > used ? static_cast<std::size_t>(c.width) - used : 0;
  if (c.left) return sign + body + std::string(fill, ' ');
  if (zero_fill) return sign + std::string(fill, '0') + body;
  return std::string(fill, ' ') + sign + body;
}

std::string format_text(const Conversion& c, const char* text) {
  std::string body = text ? text : "";
  if (c.precision >= 0 && body.size() > static_cast<std::size_t>(c.precision)) {
    body.resize(static_cast<std::size_t>(c.precision));
  }
  return pad(c, "", body, false);
}

std::string format_number(const Conversion& c, long long value) {
  const bool negative = value < 0;
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  if (c.precision == 0 && magnitude == 0) digits.clear();
  if (c.precision > 0 && digits.size() < static_cast<std::size_t>(c.precision)) {
    digits.insert(0, static_cast<std::size_t>(c.precision) - digits.size(), '0');
  }
  const bool is_signed = c.type != 'u';
  std::string sign;
  if (negative) sign = "-";
  else if (is_signed && c.plus) sign = "+";
  else if (is_signed && c.space) sign = " ";
  return pad(c, sign, digits, c.zero && c.precision < 0);
}

// True when ARG may fill a conversion that needs NEEDED.
bool fits(char needed, const msgarg& arg) {
  switch (needed) {
    case 's': return arg.kind == 's';
    case 'd': return arg.kind == 'd' || (arg.kind == 'u' && arg.number >= 0 && arg.number <= INT_MAX);
    case 'u': return (arg.kind == 'u' || arg.kind == 'd') && arg.number >= 0;
    default: return false;
  }
}

std::string compact_kinds(std::string_view kinds) {
  std::string compact;
  for (char k : kinds) {
    if (k == 's' || k == 'd' || k == 'u') compact += k;
  }
  return compact;
}

}  // namespace

std::string format_wording(std::string_view wording, std::string_view kinds, const msgarg* args, int count) {
  const std::string declared = compact_kinds(kinds);
  const std::size_t given = args && count > 0 ? static_cast<std::size_t>(count) : 0;
  std::string out;
  std::size_t place = 0;
  for (std::size_t i = 0; i < wording.size(); ++i) {
    if (wording[i] != '%') {
      out += wording[i];
      continue;
    }
    const Conversion c = parse_conversion(wording, i);
    const std::string_view written = wording.substr(i, c.length);
    i += c.length - 1;
    if (c.literal_percent) {
      out += '%';
      continue;
    }
    const std::size_t at = place++;
    const char needed = c.supported ? needed_kind(c) : 0;
    const bool usable =
        c.supported && at < given && at < declared.size() && declared[at] == needed && fits(needed, args[at]);
    if (!usable) {
      out += "<?";
      out += written;
      out += "?>";
    } else if (needed == 's') {
      out += format_text(c, args[at].text);
    } else {
      out += format_number(c, args[at].number);
    }
  }
  return out;
}

std::string probe_text(int msgnum, const msgarg* args, int count) {
  std::string out = "<" + std::to_string(msgnum);
  for (int i = 0; args && i < count; ++i) {
    out += '|';
    const msgarg& arg = args[i];
    if (arg.kind == 's') {
      if (arg.text) out += arg.text;
    } else if (arg.kind == 'u') {
      out += std::to_string(static_cast<unsigned long long>(arg.number));
    } else if (arg.kind == 'd') {
      out += std::to_string(arg.number);
    } else {
      out += '?';
    }
  }
  out += ">\n";
  return out;
}

}  // namespace host::messages
