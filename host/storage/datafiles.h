// datafiles.h -- INTERNAL. Keyed files of fixed-length records.
//
// A data file is a table of the database holding records of one length,
// keyed by the NUL-terminated handle at offset 0 (at most 29 characters)
// under the host's case-insensitive comparison.  The dfa* services of
// host_services.h work on them through a stack of selections; the helpers
// here let the host's own code (the engine, the runner, the board) read and
// write records by file name without touching the selection.
//
// Service semantics (dfa_services.cpp has the full notes): opening a missing
// file creates it; an insert whose key exists answers 0 and leaves the stored
// record as it was; a record stored shorter than the file's record length
// reads zero-padded, a longer one cut, so no buffer is ever overrun.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/api/host_services.h"
#include "host/base/status.h"

namespace host::storage {

// The table name of data file NAME ("nuvlstdt.dat" -> "df_nuvlstdt"): only
// letters and digits of the name's stem are kept, so no name can alter SQL.
std::string table_for(std::string_view file_name);

// The account file's name; accbb opens it at open_database().
inline constexpr std::string_view kAccountFile = "accounts.dat";

// Opens (creating) the data file NAME with records of RECORD_LENGTH bytes.
// The returned handle lives until close_datafiles().  Never null.
dfafile* open_datafile(std::string_view name, int record_length);
// Frees every handle; called by close_database().
void close_datafiles();
// True while FILE has been opened and not closed with dfaClose.
bool datafile_is_open(const dfafile* file);
// Called by the transactions of database.h: begin() saves what a host call
// can change in the handles (open or closed, the current record), rollback()
// puts it back and forgets which tables exist, since the undone transaction
// may have created some.  Handles opened meanwhile stay valid.
void remember_datafile_states();
void restore_datafile_states();
// Number of files opened with dfaOpen and not yet closed with dfaClose.
int open_module_files();
// The handle of the last account the module inserted into the account file
// (dfaInsert on accbb) since the transaction began; "" when none.  An own
// change inserts the account under the new handle before its forwarding
// starts, which is how the mail library learns where that forwarding goes
// before its first copy.
const std::string& account_inserted_in_transaction();
void note_account_inserted(std::string_view handle);

// The key of a record: the text at offset 0 up to its NUL, at most 29 bytes.
std::string record_key(const void* record);

// Host-side access by file name; RECORD_LENGTH as the file was opened with.
std::optional<std::string> read_record(std::string_view file, std::string_view key);
// Inserts or replaces the record keyed by its own first field.
Status put_record(std::string_view file, int record_length, std::string_view record);
bool remove_record(std::string_view file, std::string_view key);
// All keys of FILE in the file's key order.
std::vector<std::string> all_keys(std::string_view file);
// Number of records in FILE.
long long count_records(std::string_view file);

}  // namespace host::storage
