// settings.h -- INTERNAL. The host's settings, chosen by whoever opens the
// host (the board, the scenario runner, tests) and read by every host part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace host {

// How much a commit waits for the disk (SQLite's synchronous setting, WAL).
//   full:   the WAL is synced at every commit: a commit that returned
//           survives a power cut or an operating-system crash.
//   normal: synced only at checkpoints: a power cut can lose the commits
//           since the last one (a kill of the process loses nothing).
//   off:    never synced (tests and benchmarks only).
enum class Synchronous { off, normal, full };

// What opening checks of an existing database.
//   pages:  SQLite's quick_check reads every page (seconds per gigabyte),
//           and the board's tables must be there.  Every board start.
//   tables: the board's tables only, for a program that reopens a database
//           it has checked and closed itself (the benchmarks' sessions).
enum class OpenCheck { pages, tables };

struct Settings {
  std::filesystem::path data_dir;               // database, data files, change log default
  std::filesystem::path message_dir;            // where opnmsg finds compiled message files
  std::filesystem::path console_log;            // empty: no console log file
  std::uintmax_t console_log_limit = 1 << 20;   // bytes before it is rotated; 0: never
  int nterms = 8;                               // 1 to MAX_CHANNELS
  bool digits_in_handles = true;                // isuidc accepts 0-9
  bool blank_in_handles = true;                 // isuidc accepts ' '
  bool probe = false;                           // texts render as probe texts
  std::map<int, std::string> options;           // option values that override the file's
  Synchronous synchronous = Synchronous::full;  // off: tests, benchmarks
  OpenCheck open_check = OpenCheck::pages;      // tables: benchmarks' reopenings
  bool refuse_retired = false;                  // refuse logons under retired handles
  std::uintmax_t wal_limit = 4 << 20;           // bytes the database's WAL is kept within
};

// The settings the host was opened with (defaults before the first open).
const Settings& settings();
// Makes SETTINGS the host's settings (host::open does, first).
void set_settings(const Settings& settings);

}  // namespace host
