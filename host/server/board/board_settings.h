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

// Reads the option file FILE into *OPTIONS; a missing file is no options.
Status read_option_file(const std::filesystem::path& file, std::map<int, std::string>* options);
// Writes OPTIONS to FILE, replacing it.
Status write_option_file(const std::filesystem::path& file, const std::map<int, std::string>& options);

}  // namespace host::server
