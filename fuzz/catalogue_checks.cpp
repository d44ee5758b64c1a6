// catalogue_checks.cpp -- the round trip and the formatting of a decoded
// catalogue.
#include "fuzz/catalogue_checks.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/messages/catalogue.h"
#include "host/messages/compiled_file.h"

namespace fuzz {
namespace {

// Checks a catalogue by encoding it, decoding that and comparing the bytes of a second encoding,
// then formats the decoded copy's texts with arguments made up from each text's kinds.
std::vector<msgarg> arguments_for(std::string_view kinds) {
  std::vector<msgarg> args;
  for (char kind : kinds) {
    // The percent signs in the value would trip a formatter that took an argument's text for a
    // format.
    if (kind == 's') args.push_back({'s', "text %s %d", 0});
    if (kind == 'd') args.push_back({'d', nullptr, -42});
    if (kind == 'u') args.push_back({'u', nullptr, 42});
  }
  return args;
}

}  // namespace

void check_decoded_catalogue(const host::messages::Catalogue& catalogue) {
  const std::string compiled = host::messages::encode_compiled(catalogue);
  host::messages::Catalogue again;
  host::Status s = host::messages::decode_compiled(compiled, &again);
  // Comparing encoded bytes needs no equality on Catalogue. When only the bytes differ, the status
  // is ok.
  if (!s.ok() || host::messages::encode_compiled(again) != compiled) {
    std::fprintf(stderr, "a compiled file did not read back: %s\n", s.message().c_str());
    std::abort();
  }
  for (const auto& [number, text] : again.texts) {
    std::vector<msgarg> args = arguments_for(text.kinds);
    (void)host::messages::format_wording(text.wording, text.kinds, args.data(), static_cast<int>(args.size()));
  }
}

}  // namespace fuzz
