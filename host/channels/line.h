// line.h -- INTERNAL. Setting the typed line before a call into the module.
#pragma once

#include <string_view>

namespace host::channels {

// Puts LINE into `input` (cut to INPUT_SIZE-1 bytes; an embedded NUL ends
// it) and splits it into margc/margv.
void set_line(std::string_view line);

}  // namespace host::channels
