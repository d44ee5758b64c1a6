// prepared_wording.h -- INTERNAL. A message wording parsed once, when its
// file is opened, into the pieces the formatter fills: runs of literal text
// and conversions, each conversion already checked against the text's
// declared argument kinds.  Filling one then walks the pieces and appends,
// with no parsing and no temporary strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/api/host_services.h"
#include "host/messages/conversion.h"

namespace host::messages {

class PreparedWording {
 public:
  PreparedWording() = default;
  // Parses WORDING, whose arguments are declared as KINDS (letters 's', 'd',
  // 'u'; other characters are ignored).
  PreparedWording(std::string_view wording, std::string_view kinds);

  // Appends the wording filled with ARGS to *OUT, by the rules of
  // format_wording (catalogue.h).  REQUIRES: OUT is not null.
  void append_filled(const msgarg* args, int count, std::string* out) const;

 private:
  struct Piece {
    std::size_t offset = 0;  // where its bytes lie in wording_: the literal
    std::size_t size = 0;    // run, or the conversion as written
    bool is_conversion = false;
    Conversion conversion;
    std::size_t place = 0;  // which argument a conversion takes
    // The kind the conversion takes ('s', 'd' or 'u'), or 0 when it can never
    // be filled (unsupported, or not what the text declares at its place).
    char takes = 0;
  };

  std::string wording_;
  std::vector<Piece> pieces_;
};

}  // namespace host::messages
