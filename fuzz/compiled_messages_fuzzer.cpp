// compiled_messages_fuzzer.cpp -- compiled message files into the decoder
// that reads them at run time.
//
// Input: a compiled file.  It is decoded as it stands, and a second time
// with its checksum line made right for the bytes before it, so that
// changed files also get past the checksum and reach the checks after it.
// A file the decoder accepts must encode and decode again to the same
// bytes, and every text is formatted with arguments of its declared kinds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/catalogue_checks.h"
#include "host/messages/compiled_file.h"

namespace {

// BYTES with its last line (the checksum, in a sound file) replaced by the
// checksum of everything before it.
std::string with_checksum_made_right(std::string_view bytes) {
  // The last line starts after the newline before the file's final byte.
  const size_t body_end = bytes.size() < 2 ? std::string_view::npos : bytes.rfind('\n', bytes.size() - 2);
  const std::string_view body = body_end == std::string_view::npos ? std::string_view() : bytes.substr(0, body_end + 1);
  return std::string(body) + host::messages::checksum_line(body);
}

void decode_and_check(std::string_view bytes) {
  host::messages::Catalogue catalogue;
  if (host::messages::decode_compiled(bytes, &catalogue).ok()) fuzz::check_decoded_catalogue(catalogue);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  decode_and_check(bytes);
  const std::string repaired = with_checksum_made_right(bytes);
  if (repaired != bytes) decode_and_check(repaired);
  return 0;
}
