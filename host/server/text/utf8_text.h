// utf8_text.h -- INTERNAL. Text made valid UTF-8, for a peer that refuses
// anything else (a WebSocket text frame).
#pragma once

#include <string>
#include <string_view>

namespace host::server {

// TEXT with every byte that does not begin a well-formed UTF-8 sequence
// (a stray continuation byte, a truncated, overlong or surrogate sequence,
// a code point above U+10FFFF) replaced by U+FFFD; valid text is kept as
// it stands.
std::string as_utf8(std::string_view text);

}  // namespace host::server
