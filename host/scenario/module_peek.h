// module_peek.h -- reads a table that the loaded module keeps to itself.
//
// `show pending CH` reports the module's pending_change entry for a
// channel.  The table is internal to the module (the library exports only
// its entry), so the runner finds it the way a debugger would: the symbol
// `pending_change` in the library file's own symbol table (.symtab; the
// library is built unstripped), plus the load address of that library in
// this process (dl_iterate_phdr, matched by file identity).  Only reading is
// done, and only for scenarios.
#pragma once

#include <filesystem>
#include <string>

#include "host/base/status.h"

namespace scenario {

struct PendingChange {
  std::string old_handle;  // each field up to its first zero, at most 30 bytes
  std::string new_handle;
};

// Reads the pending_change entry of CHANNEL (0 to 255) from the module
// library at MODULE_PATH, which must be loaded in this process.
host::Status peek_pending_change(const std::filesystem::path& module_path, int channel, PendingChange* entry);

}  // namespace scenario
