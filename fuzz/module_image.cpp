// module_image.cpp -- keeping the module loaded and putting its writable
// image back (see module_image.h).
#include "fuzz/module_image.h"

#include "host/base/requires.h"
#include "host/storage/database.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {
namespace {

struct Region {
  uintptr_t start;
  std::string as_loaded;
};
std::vector<Region> regions;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz host: %s\n", what);
  std::abort();
}

// The writable pages of the library loaded at BASE: its writable segments
// less the part made read-only after relocation.
int collect_regions(dl_phdr_info* info, size_t, void* data) {
  if (info->dlpi_addr != *static_cast<uintptr_t*>(data)) return 0;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t relro_end = 0;
  for (int n = 0; n < info->dlpi_phnum; ++n) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[n];
    if (segment.p_type == PT_GNU_RELRO)
      relro_end = (info->dlpi_addr + segment.p_vaddr + segment.p_memsz + page - 1) & ~(page - 1);
  }
  for (int n = 0; n < info->dlpi_phnum; ++n) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[n];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) == 0) continue;
    uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    const uintptr_t end = start + segment.p_memsz;
    if (start < relro_end) start = relro_end;
    if (start < end) regions.push_back({start, std::string(end - start, '\0')});
  }
  return 1;
}

// Copies SIZE bytes past the sanitizer: the image holds the redzones that
// AddressSanitizer keeps between the module's variables.  Word by word, as
// the copy runs for every input.
__attribute__((no_sanitize("address"))) void copy_raw(char* to, const char* from, size_t size) {
  size_t n = 0;
  for (; n + sizeof(uint64_t) <= size; n += sizeof(uint64_t))
    *reinterpret_cast<volatile uint64_t*>(to + n) = *reinterpret_cast<const volatile uint64_t*>(from + n);
  for (; n < size; ++n) *reinterpret_cast<volatile char*>(to + n) = *reinterpret_cast<const volatile char*>(from + n);
}

}  // namespace

void keep_module_image(const std::filesystem::path& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) fail(dlerror());
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) fail("cannot find where the module is loaded");
  uintptr_t base = map->l_addr;
  dl_iterate_phdr(collect_regions, &base);
  if (regions.empty()) fail("the module has no writable image");
  for (Region& region : regions)
    copy_raw(region.as_loaded.data(), reinterpret_cast<const char*>(region.start), region.as_loaded.size());
}

void restore_module_image() {
  REQUIRES(!host::storage::database_open());
  for (const Region& region : regions)
    copy_raw(reinterpret_cast<char*>(region.start), region.as_loaded.data(), region.as_loaded.size());
}

}  // namespace fuzz
