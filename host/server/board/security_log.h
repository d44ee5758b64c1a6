// security_log.h -- INTERNAL. The security log (security.log in the data
// directory, the sysop's alone): lock-outs, unlocks and the floods refused,
// kept where connection noise cannot rotate them out.
//
// The console log is rotated by size, and every connect and hang-up is a
// line of it: a flood of connects would rotate a lock-out out of both its
// files within a second.  This log takes only the security events and is
// never rotated by the board.  So that a flood of refusals cannot fill it
// instead, a repeated refusal (the same caption and text: one address
// refused for one reason) is written the 1st, 10th, 100th, 1000th ... time
// with its count, so a million refusals take seven lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace host::server {

class SecurityLog {
 public:
  // Returns whether an audit entry with CAPTION is a security event.
  static bool is_security_event(std::string_view caption);

  // Appends "TIMESTAMP CAPTION: TEXT" to the log at PATH (created with mode
  // 0600), folding a repeated refusal as said above.  A log that cannot be
  // written is skipped: the entry still reaches the console and its log.
  void record(const std::filesystem::path& path, std::string_view caption, std::string_view text);

 private:
  std::map<std::string, std::uint64_t, std::less<>> repeats_;  // refusals seen, by caption and text
};

}  // namespace host::server
