// private_file.h -- INTERNAL. The files the board makes for itself that hold
// a secret (the SSH host key, the HTTPS key and certificate): only their
// owner may read them, and none is ever seen half written.
#pragma once

#include <filesystem>
#include <string_view>

#include "host/base/status.h"

namespace host::server {

// Writes BYTES to FILE, mode 0600: a temporary file beside it, written and
// synced, renamed over FILE, the folder synced.  Returns an error naming
// FILE; FILE is then as it was.
Status write_private_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace host::server
