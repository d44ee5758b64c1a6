// message_source_fuzzer.cpp -- message-file sources into the compiler.
//
// Input: a source text.  A source the parser accepts is encoded as a
// compiled file, decoded again (which must succeed and give the same
// catalogue back, byte for byte once re-encoded), and every text is
// formatted with arguments of its declared kinds.  The input is also given
// to the compiled-file decoder as it stands, which must refuse or accept it
// without harm (compiled_messages_fuzzer.cpp goes deeper into the decoder).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/catalogue_checks.h"
#include "host/messages/compiled_file.h"
#include "host/messages/source_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  host::messages::Catalogue decoded;
  (void)host::messages::decode_compiled(bytes, &decoded);

  host::messages::Catalogue catalogue;
  if (!host::messages::parse_source(bytes, "fuzz.msg", &catalogue).empty()) return 0;
  fuzz::check_decoded_catalogue(catalogue);
  return 0;
}
