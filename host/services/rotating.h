// rotating.h -- INTERNAL. Formatting into a ring of static buffers, so that
// a text handed to the module stays intact while later texts are made
// (spr, l2as, ncdate, nctime share the ring).
#pragma once

#include <cstdarg>

#include "host/api/host_services.h"

namespace host::services {

enum { ROTATING_BUFFERS = 16, ROTATING_SIZE = 1024 };

// Formats into the next buffer of the ring (cut to ROTATING_SIZE-1 bytes).
char* rotating_format(const char* format, ...) HOST_PRINTF(1, 2);
char* rotating_vformat(const char* format, va_list args);

}  // namespace host::services
