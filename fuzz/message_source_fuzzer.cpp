// message_source_fuzzer.cpp -- message-file sources into the compiler.
//
// Input: a source text.  A source the parser accepts is encoded as a
// compiled file, decoded again (which must succeed and give the same
// catalogue back, byte for byte once re-encoded), and every text is
// formatted with arguments of its declared kinds.  The input is also given
// to the compiled-file decoder as it stands, which must refuse or accept it
// without harm.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/messages/catalogue.h"
#include "host/messages/compiled_file.h"
#include "host/messages/source_parser.h"

namespace {

std::vector<msgarg> arguments_for(std::string_view kinds) {
  std::vector<msgarg> args;
  for (char kind : kinds) {
    if (kind == 's') args.push_back({'s', "text %s %d", 0});
    if (kind == 'd') args.push_back({'d', nullptr, -42});
    if (kind == 'u') args.push_back({'u', nullptr, 42});
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  host::messages::Catalogue decoded;
  (void)host::messages::decode_compiled(bytes, &decoded);

  host::messages::Catalogue catalogue;
  if (!host::messages::parse_source(bytes, "fuzz.msg", &catalogue).empty()) return 0;
  std::string compiled = host::messages::encode_compiled(catalogue);
  host::messages::Catalogue again;
  host::Status s = host::messages::decode_compiled(compiled, &again);
  if (!s.ok() || host::messages::encode_compiled(again) != compiled) {
    std::fprintf(stderr, "a compiled file did not read back: %s\n", s.message().c_str());
    std::abort();
  }
  for (const auto& [number, text] : again.texts) {
    std::vector<msgarg> args = arguments_for(text.kinds);
    (void)host::messages::format_wording(text.wording, text.kinds, args.data(), static_cast<int>(args.size()));
  }
  return 0;
}
