// module_peek.cpp -- finding the module's pending_change table through the
// library's ELF symbol table and its load address (see module_peek.h).
#include "host/scenario/module_peek.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "host/api/host_services.h"
#include "host/scenario/render.h"

namespace scenario {
namespace {

// Reads a channel's two handles straight from the memory of the loaded module. find_symbol takes
// the table's relative address from the library file, match_library finds where that same file is
// loaded, and peek_pending_change adds the two and cuts out the entry. The layout is fixed here:
// 60 bytes per channel, the old handle in the first 30 and the new one in the rest, so it must
// agree with the module's table.
constexpr size_t kEntrySize = 60;
constexpr size_t kFieldSize = 30;
constexpr size_t kTableSize = MAX_CHANNELS * kEntrySize;

// Device and inode together name a file whatever path leads to it, so a relative path or a
// symbolic link still matches the loaded library.
struct FileIdentity {
  dev_t device;
  ino_t inode;
};

std::optional<FileIdentity> identity_of(const char* path) {
  struct stat info;
  if (path == nullptr || stat(path, &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// Reads a T at OFFSET of IMAGE; false when it lies outside.
template <typename T>
bool read_at(const std::string& image, uint64_t offset, T* value) {
  // The offset is compared first so that the subtraction cannot wrap. Adding sizeof(T) to a huge
  // offset could overflow and pass.
  if (offset > image.size() || image.size() - offset < sizeof(T)) return false;
  std::memcpy(value, image.data() + offset, sizeof(T));
  return true;
}

// The value (address relative to the load base) of the object symbol NAME
// in the .symtab of the ELF IMAGE, with its size.
host::Status find_symbol(const std::string& image, const char* name, uint64_t* value, uint64_t* size) {
  Elf64_Ehdr header;
  if (!read_at(image, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64)
    return host::Status::Error("the module is not a 64-bit ELF library");
  for (int i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!read_at(image, header.e_shoff + uint64_t(i) * header.e_shentsize, &section)) break;
    // The loop below advances by sizeof(Elf64_Sym), so a table with another entry size is passed
    // over.
    if (section.sh_type != SHT_SYMTAB || section.sh_entsize != sizeof(Elf64_Sym)) continue;
    Elf64_Shdr strings;
    // For a symbol table, sh_link is the index of the section that holds its names.
    if (!read_at(image, header.e_shoff + uint64_t(section.sh_link) * header.e_shentsize, &strings)) break;
    for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      if (!read_at(image, section.sh_offset + at, &symbol)) break;
      // Only data objects count; a function of the same name is not taken.
      if (ELF64_ST_TYPE(symbol.st_info) != STT_OBJECT || symbol.st_name >= strings.sh_size) continue;
      const char* symbol_name = image.data() + strings.sh_offset + symbol.st_name;
      const size_t room = strings.sh_size - symbol.st_name;
      if (strnlen(symbol_name, room) == room || std::strcmp(symbol_name, name) != 0) continue;
      *value = symbol.st_value;
      *size = symbol.st_size;
      return host::Status::Ok();
    }
  }
  return host::Status::Error(std::string("no symbol ") + name + " in the module's symbol table (stripped?)");
}

struct LoadSearch {
  FileIdentity wanted;
  // Empty until the library is found, which keeps "not loaded" apart from every possible address.
  std::optional<uintptr_t> base;
};

int match_library(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<LoadSearch*>(data);
  // Entries whose name is not the path of a file, such as the main program's empty name, have no
  // identity and are skipped.
  const std::optional<FileIdentity> identity = identity_of(info->dlpi_name);
  if (!identity || identity->device != search->wanted.device || identity->inode != search->wanted.inode) return 0;
  search->base = info->dlpi_addr;
  // A value other than 0 ends dl_iterate_phdr, so the search stops at the first match.
  return 1;
}

}  // namespace

host::Status peek_pending_change(const std::filesystem::path& module_path, int channel, PendingChange* entry) {
  if (channel < 0 || channel >= MAX_CHANNELS) return host::Status::Error("channel outside the table");
  std::ifstream in(module_path, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.empty()) return host::Status::Error("cannot read the module " + module_path.string());
  uint64_t value = 0, size = 0;
  host::Status s = find_symbol(image, "pending_change", &value, &size);
  if (!s.ok()) return s;
  // Checked before any address is formed: a smaller table would put the entries of high channels
  // outside the symbol.
  if (size < kTableSize)
    return host::Status::Error("pending_change is " + std::to_string(size) + " bytes, less than " +
                               std::to_string(kTableSize));
  const std::optional<FileIdentity> identity = identity_of(module_path.c_str());
  if (!identity) return host::Status::Error("cannot find the module " + module_path.string());
  LoadSearch search{*identity, std::nullopt};
  dl_iterate_phdr(match_library, &search);
  if (!search.base) return host::Status::Error("the module is not loaded");
  // The symbol's value counts from the load base: base 0x10000000 and value 0x4020 give
  // 0x10004020.
  const char* table = reinterpret_cast<const char*>(*search.base + value);
  // Channel 2 starts at byte 120, so its old handle is at 120 to 149 and its new one at 150 to
  // 179.
  const std::string_view slot(table + size_t(channel) * kEntrySize, kEntrySize);
  entry->old_handle = field_text(slot.substr(0, kFieldSize));
  entry->new_handle = field_text(slot.substr(kFieldSize));
  return host::Status::Ok();
}

}  // namespace scenario
