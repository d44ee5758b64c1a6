// console_log.cpp -- appending to the console log and rotating it by size
// (see console_log.h).
#include "host/services/console_log.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace host::services {
namespace {

// Writes each entry by opening, appending to and closing the file, so no handle is held between
// entries. The size is tested before the new line is added: with a limit of 1000, a file of 990
// bytes still takes a 60-byte line and is rotated at the next entry. A missing file sets ec and is
// left to fopen to create; after a failed rename, appending goes on in the full file.
void rotate_if_full(const std::filesystem::path& path, std::uintmax_t limit) {
  if (limit == 0) return;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size < limit) return;
  std::filesystem::rename(path, rotated_console_log(path), ec);
}

}  // namespace

std::string console_timestamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  return stamp;
}

std::filesystem::path rotated_console_log(const std::filesystem::path& path) {
  std::filesystem::path rotated = path;
  rotated += ".1";
  return rotated;
}

void append_console_log(const std::filesystem::path& path, std::string_view caption, std::string_view text,
                        std::uintmax_t limit) {
  if (path.empty()) return;
  // Must come before fopen, since an open stream would follow the renamed file.
  rotate_if_full(path, limit);
  std::FILE* log = std::fopen(path.c_str(), "a");
  if (log == nullptr) return;
  const std::string line = console_timestamp() + " " + std::string(caption) + ": " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), log);
  std::fclose(log);
}

}  // namespace host::services
