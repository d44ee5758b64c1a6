// prepared_wording.cpp -- parsing a wording into pieces, and filling them.
//
// The formatter never hands the wording to printf: each conversion takes
// the argument at its place only when that argument is of the kind the
// conversion needs.  Anything else renders as a visible marker such as
// "<?%d?>", so an edited wording can show a fault but never read a wrong
// argument.  Output is appended to a std::string, so no width or argument
// can overflow anything.
#include "host/messages/prepared_wording.h"

#include <charconv>
#include <climits>

#include "host/base/requires.h"

namespace host::messages {
namespace {

// Appends SIGN and BODY to *OUT, padded to the conversion's width.
void append_padded(const Conversion& c, std::string_view sign, std::string_view body, bool zero_fill,
                   std::string* out) {
  const std::size_t used = sign.size() + body.size();
  const std::size_t fill =
      c.width > 0 && static_cast<std::size_t>(c.width) > used ? static_cast<std::size_t>(c.width) - used : 0;
  if (c.left) {
    out->append(sign).append(body).append(fill, ' ');
  } else if (zero_fill) {
    out->append(sign).append(fill, '0').append(body);
  } else {
    out->append(fill, ' ').append(sign).append(body);
  }
}

void append_text(const Conversion& c, const char* text, std::string* out) {
  std::string_view body = text ? std::string_view(text) : std::string_view();
  if (c.precision >= 0 && body.size() > static_cast<std::size_t>(c.precision)) {
    body = body.substr(0, static_cast<std::size_t>(c.precision));
  }
  append_padded(c, "", body, false, out);
}

void append_number(const Conversion& c, long long value, std::string* out) {
  const bool negative = value < 0;
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  // Digits right-aligned in a buffer wide enough for the largest precision.
  char digits[kMaxFieldWidth + 24];
  char* const end = digits + sizeof digits;
  char* begin = end;
  if (!(c.precision == 0 && magnitude == 0)) {
    char number[24];
    const auto [number_end, error] = std::to_chars(number, number + sizeof number, magnitude);
    REQUIRES(error == std::errc());
    const std::size_t length = static_cast<std::size_t>(number_end - number);
    begin -= length;
    std::copy(number, number_end, begin);
  }
  while (c.precision > 0 && end - begin < c.precision) *--begin = '0';
  const bool is_signed = c.type != 'u';
  std::string_view sign;
  if (negative) sign = "-";
  else if (is_signed && c.plus) sign = "+";
  else if (is_signed && c.space) sign = " ";
  append_padded(c, sign, std::string_view(begin, static_cast<std::size_t>(end - begin)), c.zero && c.precision < 0,
                out);
}

// True when ARG may fill a conversion that takes TAKES.
bool fits(char takes, const msgarg& arg) {
  switch (takes) {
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

PreparedWording::PreparedWording(std::string_view wording, std::string_view kinds) : wording_(wording) {
  const std::string declared = compact_kinds(kinds);
  std::size_t place = 0;
  std::size_t literal_start = 0;
  auto end_literal = [&](std::size_t at) {
    if (at > literal_start) pieces_.push_back({.offset = literal_start, .size = at - literal_start});
  };
  for (std::size_t i = 0; i < wording_.size(); ++i) {
    if (wording_[i] != '%') continue;
    end_literal(i);
    const Conversion c = parse_conversion(wording_, i);
    if (c.literal_percent) {
      literal_start = i + 1;  // the second '%' starts the next run
    } else {
      const char needed = c.supported ? needed_kind(c) : 0;
      const bool declared_fits = needed != 0 && place < declared.size() && declared[place] == needed;
      pieces_.push_back({.offset = i,
                         .size = c.length,
                         .is_conversion = true,
                         .conversion = c,
                         .place = place++,
                         .takes = declared_fits ? needed : '\0'});
      literal_start = i + c.length;
    }
    i += c.length - 1;
  }
  end_literal(wording_.size());
}

void PreparedWording::append_filled(const msgarg* args, int count, std::string* out) const {
  REQUIRES(out != nullptr);
  const std::size_t given = args && count > 0 ? static_cast<std::size_t>(count) : 0;
  const std::string_view wording = wording_;
  for (const Piece& piece : pieces_) {
    const std::string_view written = wording.substr(piece.offset, piece.size);
    if (!piece.is_conversion) {
      out->append(written);
    } else if (piece.takes == 0 || piece.place >= given || !fits(piece.takes, args[piece.place])) {
      out->append("<?").append(written).append("?>");
    } else if (piece.takes == 's') {
      append_text(piece.conversion, args[piece.place].text, out);
    } else {
      append_number(piece.conversion, args[piece.place].number, out);
    }
  }
}

}  // namespace host::messages
