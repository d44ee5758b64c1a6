// c_escapes.h -- INTERNAL. The one codec of backslash escapes in quoted
// texts, used by the message sources (msgc), the scenario files and the
// runner's rendering of events.
//
// The two file formats read different dialects, and each difference is an
// option of EscapeDialect that a stored file relies on:
//   message sources  \\ \" \a \n \r \t and \xHH with exactly two digits;
//                    no NUL, since a compiled text ends at its first NUL;
//   scenario files   every C escape (\' \? \b \f \v too), \x with one or
//                    two digits, octal \N to \NNN, NUL allowed.
// encode_escapes writes what both dialects read back unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

struct EscapeDialect {
  bool c_extras = false;     // \' \? \b \f \v
  bool octal = false;        // \N, \NN, \NNN up to \377
  bool short_hex = false;    // \xH as well as \xHH (else exactly two digits)
  bool nul_allowed = false;  // an escape may give the byte 0
};

inline constexpr EscapeDialect kMessageSourceEscapes{};
inline constexpr EscapeDialect kScenarioEscapes{
    .c_extras = true, .octal = true, .short_hex = true, .nul_allowed = true};

// The value of the hexadecimal digit C (either case), or -1.
int hex_digit_value(char c);

// Decodes the escape whose backslash is at TEXT[*AT] under DIALECT,
// appending its byte to *OUT and advancing *AT past it.  Returns "" on
// success, else the fault (nothing appended, *AT unchanged): a backslash at
// the end, an unknown escape, \x without its digits, an octal value above
// \377, or a NUL the dialect refuses.
std::string decode_escape(std::string_view text, std::size_t* at, EscapeDialect dialect, std::string* out);

// TEXT with \a \n \r \t \\ \" escaped and every other byte below 32 or
// above 126 written \xHH (upper-case digits); no quotes around it.
std::string encode_escapes(std::string_view text);

}  // namespace host
