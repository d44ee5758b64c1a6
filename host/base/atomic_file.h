// atomic_file.h -- INTERNAL. Writing a whole file so that a crash or a
// power cut leaves either the old file or the new one, never a part of it:
// the bytes go to a temporary file beside it, which is synced, renamed over
// the file, and the directory synced so that the new name is durable.
//
// Every file the board writes for itself (its option file, its copy of the
// message file, keys or certificates it makes) is written with it; a file
// that only grows (a log) is appended and synced where it is written.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "host/base/status.h"

namespace host {

// Replaces FILE (or makes it) with BYTES, whole or not at all, and makes
// the change durable before it returns.  The file gets MODE, whatever the
// umask or its old mode.  The temporary file is FILE with ".tmp" appended;
// one left by a crash is overwritten.  Returns an error naming FILE and
// why: FILE is then as it was and the temporary file removed, except when
// only the sync of the directory failed (the new FILE is then in place but
// may not survive a power cut).
Status write_file_atomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode = 0600);
// Replaces FILE with a copy of FROM in the same way.  Returns an error
// naming FROM when it cannot be read (FILE is then untouched), or what
// write_file_atomically returns.
Status copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& file, mode_t mode = 0600);

}  // namespace host
