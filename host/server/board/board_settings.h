// board_settings.h -- INTERNAL. The board's settings file and the module
// option file of its data directory.
//
// Both are plain text of `key = value` lines; `#` starts a comment, blank
// lines are ignored.  The settings file names the board's ports, paths and
// host rules (see config/board.conf); `option.N = VALUE` lines there set
// option N of the module's message file.  The option file (options.conf in
// the data directory) holds only `N = VALUE` lines: the options a seed file
// gave on first start, read again at every start.  The command line
// (board_main.cpp) overrides what the settings file says.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "host/base/status.h"
#include "host/server/board/board.h"

namespace host::server {

// Applies the settings in FILE to *SETTINGS.  Relative paths are taken
// from FILE's directory.  Returns an error naming FILE:LINE for an unknown
// key or a bad value; *SETTINGS is then partly changed.
Status read_settings_file(const std::filesystem::path& file, BoardSettings* settings);

// Reads VALUE, a number of minutes from 0 to 1440 that may have a fraction
// (0.5 is thirty seconds), into *LIMIT.  Returns an error for anything else;
// *LIMIT is then unchanged.
Status read_idle_minutes(const std::string& value, std::chrono::milliseconds* limit);

// Reads VALUE, a number of seconds from 0.1 to 3600 that may have a
// fraction, into *LIMIT.  Returns an error for anything else; *LIMIT is then
// unchanged.
Status read_seconds(const std::string& value, std::chrono::milliseconds* limit);

// The first line of every option file the board writes.
inline constexpr std::string_view kOptionFileHeader =
    "# Module options given by the seed file on first start (option number = value).";

// Reads the option file FILE into *OPTIONS.  A file that is missing or
// cannot be read, or one with neither an option nor the header (emptied,
// or cut before its first line), is an error naming FILE and telling the
// sysop to restore it: the board never runs on the message file's defaults
// in place of its own options.
Status read_option_file(const std::filesystem::path& file, std::map<int, std::string>* options);
// Writes OPTIONS to FILE, replacing it whole or not at all
// (write_file_atomically), after the header; with no options the header
// stands alone.
Status write_option_file(const std::filesystem::path& file, const std::map<int, std::string>& options);

}  // namespace host::server
