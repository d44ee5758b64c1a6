// conversion.h -- INTERNAL. The printf-style conversions that message
// wordings may hold, parsed once for both the compiler (which checks them
// against the declared argument kinds) and the formatter (which fills them).
//
// Supported: "%%" (a literal percent) and %s, %d, %i, %u with the flags
// '-', '0', '+', ' ', a decimal width and a decimal precision, each at most
// kMaxFieldWidth.  Everything else -- %n, '*' widths, length modifiers,
// other conversion letters, '#', a '%' at the end -- is unsupported.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host::messages {

inline constexpr int kMaxFieldWidth = 255;

struct Conversion {
  std::size_t length = 1;        // bytes of the conversion, its '%' included
  bool supported = false;        // a conversion the formatter fills
  bool literal_percent = false;  // "%%"
  char type = 0;                 // 's', 'd', 'i' or 'u' when supported
  bool left = false;             // '-'
  bool zero = false;             // '0'
  bool plus = false;             // '+'
  bool space = false;            // ' '
  int width = -1;                // -1: none
  int precision = -1;            // -1: none
};

// Parses the conversion that starts at WORDING[AT].
// REQUIRES: AT < WORDING.size() and WORDING[AT] == '%'.
Conversion parse_conversion(std::string_view wording, std::size_t at);

// The argument kind a supported conversion needs: 's', or 'd' for %d and
// %i, or 'u'.
char needed_kind(const Conversion& conversion);

// A fault of a wording against its declared kinds; OFFSET is where the
// conversion starts, or npos for a fault of the whole wording.
struct WordingFault {
  std::size_t offset;
  std::string what;
};

// Checks every conversion of WORDING against KINDS (one letter per argument,
// 's', 'd' or 'u'): each must be supported, have an argument, and need the
// declared kind; and every declared argument must be used.  Returns the
// faults in wording order, empty when the wording fits.
std::vector<WordingFault> check_wording(std::string_view wording, std::string_view kinds);

}  // namespace host::messages
