// change_log_entries.h -- INTERNAL. Change log entries on their way to the
// change log file, kept in the database.
//
// The module's change log is a text file, which no transaction covers.  So
// an entry is first stored here, in the transaction of the host call that
// makes the change, and appended to its file only after that call has
// committed (services/change_log.h); it is removed once it is in the file,
// synced.  An undone call leaves no entry; a stop between the commit and
// the append leaves it here for the next start.  Before an append begins,
// the entries it writes are marked with the file's size at that moment
// (written_at), so an append that a stop cut short, or made whole without
// its removal, is cut back to that size and made again: each entry reaches
// its file exactly once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/status.h"

namespace host::storage {

struct ChangeLogEntry {
  int64_t seq = 0;          // the order the entries were made in
  std::string path;         // the change log file
  std::string text;         // whole lines
  int64_t written_at = -1;  // the file's size when an append of it began; -1: none began
};

// Stores TEXT for the file PATH, in the running transaction.
Status add_change_log_entry(std::string_view path, std::string_view text);
// Every entry waiting, oldest first, into *ENTRIES.
Status waiting_change_log_entries(std::vector<ChangeLogEntry>* entries);
// Marks the entries for PATH up to UP_TO_SEQ as being appended at AT.
Status mark_change_log_entries(std::string_view path, int64_t up_to_seq, int64_t at);
// Removes the entries for PATH up to UP_TO_SEQ (they are in the file).
Status remove_change_log_entries(std::string_view path, int64_t up_to_seq);

}  // namespace host::storage
