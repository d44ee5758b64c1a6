// plain_text.cpp -- removing control characters from shown text (see
// plain_text.h).
#include "host/server/text/plain_text.h"

namespace host::server {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence starting TEXT[AT], or 0.
size_t utf8_length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  unsigned int lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, lowest = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  unsigned int code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(at + i))) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

namespace {

// Whether the UTF-8 sequence CHARACTER is a bidirectional embedding,
// override or isolate (U+202A..U+202E, U+2066..U+2069), which can make a
// text read otherwise than it is written.
bool is_bidi_control(std::string_view character) {
  if (character.size() != 3 || static_cast<unsigned char>(character[0]) != 0xE2) return false;
  const unsigned char second = static_cast<unsigned char>(character[1]);
  const unsigned char third = static_cast<unsigned char>(character[2]);
  return (second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

}  // namespace

std::string without_controls(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      if (c >= 0x20 ? c != 0x7F : (c == '\t' || c == '\n' || c == '\r')) plain += text[at];
      ++at;
      continue;
    }
    const size_t length = utf8_length(text, at);
    if (length == 0) {
      if (c > 0x9F) plain += text[at];  // a byte of another character set
      ++at;
      continue;
    }
    const bool c1_control = c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    if (!c1_control && !is_bidi_control(text.substr(at, length))) plain.append(text.substr(at, length));
    at += length;
  }
  return plain;
}

}  // namespace host::server
