// compiled_file.h -- INTERNAL. The compiled message file (.mcv): how a
// Catalogue is written by the compiler and read back at run time.
//
// Layout, version 1 (text headers, raw length-counted bodies):
//
//     VIDIRERO-MCV 1\n
//     options COUNT\n
//     texts COUNT\n
//     then COUNT option records:
//       O NUMBER KIND LOW HIGH NAMELEN PROMPTLEN VALUELEN\n NAME PROMPT VALUE \n
//     then COUNT text records:
//       T NUMBER KINDS WORDINGLEN\n WORDING \n
//     checksum HEX\n
//
// KIND is s, n or y; KINDS is the argument letters or '-' for none; HEX is
// the 64-bit FNV-1a of every byte before the checksum line.  Reading checks
// all of it (header, counts, lengths, numbers, kinds, order, duplicates, the
// wordings against their kinds, the checksum, nothing after it), so a damaged
// or foreign file is refused with a reason, never half read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/base/status.h"
#include "host/messages/catalogue_model.h"

namespace host::messages {

// Files larger than this are refused unread.
inline constexpr std::uintmax_t kMaxCompiledFileSize = 16u << 20;

std::string encode_compiled(const Catalogue& catalogue);

// The checksum line that closes a compiled file whose bytes before that line
// are BODY.
std::string checksum_line(std::string_view body);

// Decodes BYTES into *CATALOGUE; on error *CATALOGUE is left empty.
Status decode_compiled(std::string_view bytes, Catalogue* catalogue);

// Reads and decodes the file at PATH.
Status load_compiled(const std::filesystem::path& path, Catalogue* catalogue);

}  // namespace host::messages
