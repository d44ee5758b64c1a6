// memory.h -- INTERNAL. The count of the blocks the module has taken from
// the host's allocator (alcmem) and not given back (galfree).
#pragma once

#include <cstddef>

namespace host {

// Blocks allocated and not yet freed.
std::size_t outstanding_blocks();

}  // namespace host
