// c_escapes.cpp -- decoding and encoding of backslash escapes (see c_escapes.h).
#include "host/base/c_escapes.h"

namespace host {
namespace {

// Turns backslash escapes into bytes and bytes into escapes. Decoding tries the one-letter escapes
// first, then \x, then octal, and works on a local index and value: *out and *at change only after
// the last check has passed, so a refused escape leaves both alone.
const char kHexDigits[] = "0123456789ABCDEF";

// The byte of a one-letter escape LETTER under DIALECT, or -1.
int letter_escape(char letter, EscapeDialect dialect) {
  switch (letter) {
    case '\\': return '\\';
    case '"': return '"';
    case 'a': return '\a';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: break;
  }
  if (!dialect.c_extras) return -1;
  switch (letter) {
    case '\'': return '\'';
    case '?': return '?';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'v': return '\v';
    default: return -1;
  }
}

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

}  // namespace

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode_escape(std::string_view text, std::size_t* at, EscapeDialect dialect, std::string* out) {
  std::size_t i = *at + 1;
  if (i >= text.size()) return "unterminated escape";
  const char c = text[i++];
  int value = letter_escape(c, dialect);
  if (value < 0 && c == 'x') {
    const std::size_t wanted = 2;
    const std::size_t needed = dialect.short_hex ? 1 : 2;
    std::size_t digits = 0;
    value = 0;
    // Stops after two digits, so \x414 gives 65 (4 * 16 + 1) and leaves the last 4 as plain text.
    while (digits < wanted && i < text.size() && hex_digit_value(text[i]) >= 0) {
      value = value * 16 + hex_digit_value(text[i++]);
      ++digits;
    }
    if (digits < needed) return dialect.short_hex ? "\\x without hex digits" : "\\x needs two hexadecimal digits";
  } else if (value < 0 && dialect.octal && is_octal_digit(c)) {
    value = c - '0';
    // The first digit is already in value, hence the count from 1: \101 goes 1, 8, 65.
    for (int digits = 1; digits < 3 && i < text.size() && is_octal_digit(text[i]); ++digits) {
      value = value * 8 + (text[i++] - '0');
    }
    // Three octal digits can reach 511, more than a byte holds: \400 is 256 and is refused.
    if (value > 255) return "octal escape above \\377";
  } else if (value < 0) {
    return std::string("unknown escape \\") + c;
  }
  if (value == 0 && !dialect.nul_allowed) return "\\x00 is not allowed: texts end at a NUL";
  out->push_back(static_cast<char>(value));
  *at = i;
  return "";
}

std::string encode_escapes(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Where char is signed, 0xE9 would be negative and its shifted value no index into kHexDigits;
    // as unsigned it gives digits 14 and 9, \xE9.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\a': out += "\\a"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (byte < 32 || byte > 126) {
          // Two digits every time keep a following character out of the escape: byte 1 before an A
          // becomes \x01A, which decodes as \x01, then A.
          out += "\\x";
          out.push_back(kHexDigits[byte >> 4]);
          out.push_back(kHexDigits[byte & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

}  // namespace host
