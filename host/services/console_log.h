// console_log.h -- INTERNAL. The console log file: one timestamped line per
// audit entry, kept to a size by rotation.
//
// When an entry would take the file past its limit, the file is renamed to
// the same name with ".1" appended (replacing an older ".1") and a new file
// is begun, so the log on disk never holds much more than twice the limit.
// Both the host's own entries (shocst) and the board's go through here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace host::services {

// Appends "YYYY-MM-DD HH:MM:SS CAPTION: TEXT\n" to the log at PATH, rotating
// it first when it already holds LIMIT bytes or more (LIMIT 0: never rotate).
// A log that cannot be opened is skipped: the entry still reaches the
// console's standard output through its caller.
void append_console_log(const std::filesystem::path& path, std::string_view caption, std::string_view text,
                        std::uintmax_t limit);

// The local time now as the console shows it: "YYYY-MM-DD HH:MM:SS".
std::string console_timestamp();

// The name the rotated log of PATH takes ("console.log" -> "console.log.1").
std::filesystem::path rotated_console_log(const std::filesystem::path& path);

}  // namespace host::services
