// module_image.h -- a fresh module for every fuzz input without loading the
// library again.
//
// Unloading and loading the module for every input is neither cheap nor
// reliable (the loader may keep the library, libFuzzer keeps pointers to its
// coverage counters).  Instead the library is loaded once and kept loaded
// for the life of the process, and the writable part of its image (its
// module-wide variables and tables, .data and .bss) is put back as it was
// right after loading before the module is started again.  The host's own
// loading of the module then finds the library loaded and only runs its
// entry.
#pragma once

#include <filesystem>

namespace fuzz {

// Loads the library at PATH, keeps it loaded and takes a copy of its
// writable image.  Aborts the process when it cannot.  Call once, before
// the host loads the module.
void keep_module_image(const std::filesystem::path& path);
// Puts the writable image back as it was when keep_module_image took it.
// REQUIRES: the module has been shut down and the host closed.
void restore_module_image();

}  // namespace fuzz
