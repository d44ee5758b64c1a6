// render.cpp -- value rendering for events (see render.h).
#include "host/scenario/render.h"

#include <cstdio>

#include "host/base/c_escapes.h"

namespace scenario {
namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// The unsigned parameter keeps both indexes within 0 to 15: 0xA7 gives `A`, then `7`.
void append_hex_byte(unsigned char byte, std::string* out) {
  out->push_back(kHexDigits[byte >> 4]);
  out->push_back(kHexDigits[byte & 15]);
}

}  // namespace

std::string quote(std::string_view text) { return "\"" + host::encode_escapes(text) + "\""; }

std::string bare_or_quoted(std::string_view text) {
  bool bare = !text.empty() && text != "*";
  for (char c : text) {
    // Plain char may be signed; without the cast, bytes above 127 could compare as negative
    // numbers.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 32 || byte > 126 || c == '"' || c == '\\') bare = false;
  }
  return bare ? std::string(text) : quote(text);
}

std::string hex_bytes(std::string_view bytes) {
  std::string out = "hex:";
  for (char c : bytes) append_hex_byte(static_cast<unsigned char>(c), &out);
  return out;
}

std::string hex_number(uint32_t value, int digits) {
  std::string out = "0x";
  // Goes from the highest digit down: 0x1F with 4 digits gives `0x001F`. Higher digits that don't
  // fit are dropped, and DIGITS must not exceed 8, or the shift reaches the width of VALUE.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 15]);
  return out;
}

std::string format_packed_date(uint16_t date) {
  char text[16];
  // 0x5C21 splits into 46, 1 and 1, giving `2026-01-01`. Fields aren't validated, so 0 gives
  // `1980-00-00`.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1980 + (date >> 9), (date >> 5) & 15, date & 31);
  return text;
}

std::string field_text(std::string_view field) {
  const size_t end = field.find('\0');
  return std::string(end == std::string_view::npos ? field : field.substr(0, end));
}

}  // namespace scenario
