// security_log.cpp -- the security log and the folding of repeated
// refusals (see security_log.h).
#include "host/server/board/security_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "host/services/console_log.h"

namespace host::server {
namespace {

// Refusals of floods, folded; the other security events are each written.
constexpr std::array kFloods = {std::string_view("REFUSED"), std::string_view("SIGN-UP REFUSED")};
constexpr std::array kEvents = {std::string_view("LOCKED OUT"), std::string_view("UNLOCK"), std::string_view("REFUSED"),
                                std::string_view("SIGN-UP REFUSED")};
// Distinct refusals remembered; past that the count starts afresh.
constexpr size_t kMaxRepeats = 4096;

bool is_power_of_ten(std::uint64_t n) {
  while (n % 10 == 0) n /= 10;
  return n == 1;
}

}  // namespace

bool SecurityLog::is_security_event(std::string_view caption) {
  for (std::string_view event : kEvents) {
    if (caption == event) return true;
  }
  return false;
}

void SecurityLog::record(const std::filesystem::path& path, std::string_view caption, std::string_view text) {
  std::string entry = std::string(caption) + ": " + std::string(text);
  for (std::string_view flood : kFloods) {
    if (caption != flood) continue;
    if (repeats_.size() >= kMaxRepeats) repeats_.clear();
    const std::uint64_t seen = ++repeats_[entry];
    if (!is_power_of_ten(seen)) return;
    if (seen > 1) entry += " (" + std::to_string(seen) + " times)";
  }
  const std::string line = services::console_timestamp() + " " + entry + "\n";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, line.data(), line.size());
  static_cast<void>(written);  // a short write is as a log that cannot be written
  ::close(fd);
}

}  // namespace host::server
