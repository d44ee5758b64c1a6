// render.h -- how values are written in events and in --print output.
//
// Texts are written in double quotes with C escapes (\a \n \r \t \\ \") and
// \xHH for any other byte below 32 or above 126; byte strings as hex:HH...;
// flag words as 0xHHHH; packed dates as YYYY-MM-DD.  Hex digits are upper
// case.  Everything rendered here reads back through lexer.h unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scenario {

// TEXT in double quotes with escapes.
std::string quote(std::string_view text);
// TEXT as a bare word when it reads back as itself (printable, no blank,
// quote or backslash, not empty and not the wildcard `*`), else quoted.
std::string bare_or_quoted(std::string_view text);
// "hex:" and two hex digits per byte of BYTES.
std::string hex_bytes(std::string_view bytes);
// "0x" and exactly DIGITS hex digits of VALUE.
std::string hex_number(uint32_t value, int digits);
// A packed date (day bits 0-4, month 5-8, years since 1980 9-15) as YYYY-MM-DD.
std::string format_packed_date(uint16_t date);
// FIELD up to its first zero byte, at most its whole size.
std::string field_text(std::string_view field);

}  // namespace scenario
