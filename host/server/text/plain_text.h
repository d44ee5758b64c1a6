// plain_text.h -- INTERNAL. Text from one user that the board shows to
// another, made safe for a terminal.
#pragma once

#include <string>
#include <string_view>

namespace host::server {

// TEXT without control characters: C0 controls other than TAB, LF and CR,
// DEL, the C1 controls U+0080..U+009F written in UTF-8, the bidirectional
// embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069), and bytes 0x80..0x9F
// that are not part of a UTF-8 sequence (a terminal may take them as C1
// controls, 0x9B as the start of an escape sequence).  Every other byte,
// UTF-8 or not, is kept as it stands.
std::string without_controls(std::string_view text);

}  // namespace host::server
