// datafile_handle.h -- INTERNAL to host/storage. What a dfafile handle is,
// and the record operations on one, shared by datafiles.cpp (which owns the
// handles and the tables) and dfa_services.cpp (the dfa* calls).
//
// A handle names one table (see table_for), the record length it was opened
// with, whether it is still open, and its current record: the stored key of
// the record the last successful look-up, insert or update left current.
#pragma once

#include <string>
#include <string_view>

#include "host/api/host_services.h"

namespace host::storage {
struct TableStatements;
}

struct dfafile {
  std::string name;                                            // the file name it was opened by
  std::string table;                                           // table_for(name)
  const host::storage::TableStatements* statements = nullptr;  // statements_for(table)
  int record_length = 0;                                       // bytes of every record read or written
  bool open = false;                                           // false once dfaClose'd (or if the table failed)
  bool opened_by_module = false;                               // opened through dfaOpen, counted by open_module_files
  bool has_current = false;                                    // a current record exists
  std::string current_key;                                     // its key as stored
};

namespace host::storage {

// The key of a record of FILE's length: its text up to the first NUL, at most
// 29 bytes and never past the record.
std::string key_of_record(const dfafile& file, const void* record);

// What a look-up or a record operation came to.  failed: the database could
// not answer or change, which inside a host call fails the call
// (database.h); it is never reported as "not found".
enum class Outcome { done, not_done, failed };

// Looks KEY up (case-insensitively).  When found (done): copies the record
// into BUFFER unless null (record_length bytes, zero-padded when the stored
// record is shorter) and sets *STORED_KEY to the key as stored.  not_done:
// no such record.
Outcome find_record(const dfafile& file, std::string_view key, void* buffer, std::string* stored_key);
// done when a record has KEY, not_done when none has.
Outcome record_exists(const dfafile& file, std::string_view key);
// Adds RECORD (record_length bytes).  not_done when its key exists; the
// stored record is then untouched.
Outcome insert_record(const dfafile& file, const void* record);
// Rewrites the record keyed OLD_KEY with RECORD, whose key may differ.
// not_done when no record has OLD_KEY or the new key belongs to another
// record.
Outcome replace_record(const dfafile& file, std::string_view old_key, const void* record);
// Deletes the record keyed KEY; not_done when there was none.
Outcome delete_record(const dfafile& file, std::string_view key);

// Empties the dfaSetBlk selection stack; called when the handles are freed.
void reset_selections();

}  // namespace host::storage
