// datafiles.cpp -- data files as tables of the database: the handles, the
// tables behind them, record operations, and host-side access by file name.
//
// Each data file is one table `df_<stem>` (key TEXT PRIMARY KEY COLLATE
// NOCASE, record BLOB), clustered on its key (WITHOUT ROWID) so a look-up is
// one b-tree descent.  The table name is the only SQL ever built from
// outside text, and it is reduced to letters and digits first; keys and
// records are always bound.  The statements on a table are made once per
// table name and found through the handle, never by their text.  Handles live in one list until
// close_datafiles(), so a pointer the module keeps never dangles while the
// database is open, even after dfaClose.
#include "host/storage/datafiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "host/storage/datafile_handle.h"
#include "host/storage/query.h"

namespace host::storage {
namespace {

constexpr size_t kMaxKeyLength = HANDLE_SIZE - 1;

std::vector<std::unique_ptr<dfafile>> handles;
std::set<std::string> created_tables;

// What a host call may change in a handle, as it was when the call's
// transaction began.
struct HandleState {
  dfafile* file;
  bool open;
  bool has_current;
  std::string current_key;
};
std::vector<HandleState> states_at_begin;
std::string inserted_account;  // account_inserted_in_transaction()

// Creates TABLE once per connection.
bool ensure_table(const std::string& table) {
  if (created_tables.contains(table)) return true;
  if (db() == nullptr) return false;
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table +
                    " (key TEXT PRIMARY KEY COLLATE NOCASE, record BLOB NOT NULL) WITHOUT ROWID";
  if (!begin_if_needed()) return false;
  if (sqlite3_exec(db(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    note_failure("cannot create " + table + ": " + last_error());
    return false;
  }
  created_tables.insert(table);
  return true;
}

std::string key_within(const char* bytes, size_t limit) {
  const void* nul = std::memchr(bytes, '\0', limit);
  size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : limit;
  return std::string(bytes, length);
}

// A key as given by a caller: at most 29 bytes, up to its NUL.
std::string_view bounded_key(std::string_view key) { return key.substr(0, std::min(key.find('\0'), kMaxKeyLength)); }

std::string sql_for(const std::string& table, const char* before, const char* after) {
  return std::string(before) + table + after;
}

}  // namespace

// The statements on one data-file table, made once per table name for the
// run of the program (their cache places must stay valid).
struct TableStatements {
  explicit TableStatements(const std::string& table)
      : find(sql_for(table, "SELECT key, record FROM ", " WHERE key = ?1")),
        find_record(sql_for(table, "SELECT record FROM ", " WHERE key = ?1")),
        exists(sql_for(table, "SELECT 1 FROM ", " WHERE key = ?1")),
        insert(sql_for(table, "INSERT OR IGNORE INTO ", " (key, record) VALUES (?1, ?2)")),
        rekey(sql_for(table, "UPDATE ", " SET key = ?1, record = ?2 WHERE key = ?3")),
        rewrite(sql_for(table, "UPDATE ", " SET record = ?2 WHERE key = ?1")),
        put(sql_for(table, "INSERT INTO ",
                    " (key, record) VALUES (?1, ?2)"
                    " ON CONFLICT (key) DO UPDATE SET key = excluded.key, record = excluded.record")),
        erase(sql_for(table, "DELETE FROM ", " WHERE key = ?1")),
        keys(sql_for(table, "SELECT key FROM ", " ORDER BY key")),
        count(sql_for(table, "SELECT count(*) FROM ", "")) {}

  Sql find, find_record, exists, insert, rekey, rewrite, put, erase, keys, count;
};

namespace {

// The statements of every table named so far.
std::map<std::string, std::unique_ptr<TableStatements>, std::less<>> table_statements;

const TableStatements& statements_for(const std::string& table) {
  auto found = table_statements.find(table);
  if (found == table_statements.end())
    found = table_statements.emplace(table, std::make_unique<TableStatements>(table)).first;
  return *found->second;
}

}  // namespace

std::string table_for(std::string_view file_name) {
  size_t slash = file_name.find_last_of("/\\");
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  size_t dot = file_name.rfind('.');
  if (dot != std::string_view::npos) file_name = file_name.substr(0, dot);
  std::string table = "df_";
  for (char c : file_name)
    if (std::isalnum(static_cast<unsigned char>(c)))
      table += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return table;
}

std::string record_key(const void* record) { return key_within(static_cast<const char*>(record), kMaxKeyLength); }

std::string key_of_record(const dfafile& file, const void* record) {
  return key_within(static_cast<const char*>(record), std::min(kMaxKeyLength, static_cast<size_t>(file.record_length)));
}

dfafile* open_datafile(std::string_view name, int record_length) {
  auto file = std::make_unique<dfafile>();
  file->name = std::string(name);
  file->table = table_for(name);
  file->statements = &statements_for(file->table);
  file->record_length = std::max(record_length, 0);
  file->open = ensure_table(file->table);
  handles.push_back(std::move(file));
  return handles.back().get();
}

void close_datafiles() {
  reset_selections();
  states_at_begin.clear();
  handles.clear();
  created_tables.clear();
  accbb = nullptr;
}

bool datafile_is_open(const dfafile* file) {
  // Membership first: a pointer that is not one of ours is never dereferenced.
  // A table created by a call that was undone is created again here.
  return std::any_of(handles.begin(), handles.end(), [file](const auto& h) { return h.get() == file; }) && file->open &&
         ensure_table(file->table);
}

void remember_datafile_states() {
  inserted_account.clear();
  // Assigned in place, so the kept keys' buffers serve again.
  states_at_begin.resize(handles.size());
  for (size_t n = 0; n < handles.size(); ++n) {
    HandleState& state = states_at_begin[n];
    state.file = handles[n].get();
    state.open = handles[n]->open;
    state.has_current = handles[n]->has_current;
    state.current_key.assign(handles[n]->current_key);
  }
}

void restore_datafile_states() {
  // The undone transaction may have created tables: they are gone again.
  created_tables.clear();
  for (HandleState& state : states_at_begin) {
    state.file->open = state.open;
    state.file->has_current = state.has_current;
    state.file->current_key = std::move(state.current_key);
  }
  states_at_begin.clear();
}

const std::string& account_inserted_in_transaction() { return inserted_account; }

void note_account_inserted(std::string_view handle) { inserted_account = handle; }

int open_module_files() {
  return static_cast<int>(
      std::count_if(handles.begin(), handles.end(), [](const auto& h) { return h->open && h->opened_by_module; }));
}

namespace {
// The outcome of a statement that changes at most one row.
Outcome changed_one(Query& query) {
  if (!query.execute().ok()) return Outcome::failed;
  return query.changes() == 1 ? Outcome::done : Outcome::not_done;
}
}  // namespace

Outcome find_record(const dfafile& file, std::string_view key, void* buffer, std::string* stored_key) {
  Query find(file.statements->find);
  find.text(1, bounded_key(key));
  const Step step = find.step();
  if (step != Step::row) return step == Step::done ? Outcome::not_done : Outcome::failed;
  if (buffer != nullptr) {
    std::string_view record = find.column_bytes(1);
    size_t length = static_cast<size_t>(file.record_length);
    size_t copied = std::min(record.size(), length);
    std::memcpy(buffer, record.data(), copied);
    std::memset(static_cast<char*>(buffer) + copied, 0, length - copied);
  }
  if (stored_key != nullptr) *stored_key = find.column_text(0);
  return Outcome::done;
}

Outcome record_exists(const dfafile& file, std::string_view key) {
  Query exists(file.statements->exists);
  exists.text(1, bounded_key(key));
  const Step step = exists.step();
  if (step == Step::failed) return Outcome::failed;
  return step == Step::row ? Outcome::done : Outcome::not_done;
}

Outcome insert_record(const dfafile& file, const void* record) {
  Query insert(file.statements->insert);
  insert.text(1, key_of_record(file, record)).blob(2, record, static_cast<size_t>(file.record_length));
  return changed_one(insert);
}

Outcome replace_record(const dfafile& file, std::string_view old_key, const void* record) {
  // A new key held by another record is refused here, before the UPDATE,
  // so that the statement itself never fails on the key: every error it
  // answers is then a real one.
  const std::string new_key = key_of_record(file, record);
  if (!sameas(new_key.c_str(), std::string(old_key).c_str())) {
    const Outcome taken = record_exists(file, new_key);
    if (taken != Outcome::not_done) return taken == Outcome::done ? Outcome::not_done : Outcome::failed;
  }
  // The key is rewritten only when its bytes change (a change of case):
  // otherwise the record alone is.
  if (new_key == old_key) {
    Query rewrite(file.statements->rewrite);
    rewrite.text(1, old_key).blob(2, record, static_cast<size_t>(file.record_length));
    return changed_one(rewrite);
  }
  Query rekey(file.statements->rekey);
  rekey.text(1, new_key).blob(2, record, static_cast<size_t>(file.record_length)).text(3, old_key);
  return changed_one(rekey);
}

Outcome delete_record(const dfafile& file, std::string_view key) {
  Query erase(file.statements->erase);
  erase.text(1, key);
  return changed_one(erase);
}

std::optional<std::string> read_record(std::string_view file, std::string_view key) {
  Query find(statements_for(table_for(file)).find_record);
  find.text(1, bounded_key(key));
  if (find.step() != Step::row) return std::nullopt;
  return find.column_text(0);
}

Status put_record(std::string_view file, int record_length, std::string_view record) {
  std::string table = table_for(file);
  if (!ensure_table(table)) return Status::Error("cannot create data file " + std::string(file) + ": " + last_error());
  std::string padded(record.substr(0, static_cast<size_t>(std::max(record_length, 0))));
  padded.resize(static_cast<size_t>(std::max(record_length, 0)), '\0');
  Query put(statements_for(table).put);
  put.text(1, key_within(padded.data(), std::min(kMaxKeyLength, padded.size()))).blob(2, padded.data(), padded.size());
  return put.execute();
}

bool remove_record(std::string_view file, std::string_view key) {
  Query erase(statements_for(table_for(file)).erase);
  erase.text(1, bounded_key(key));
  return erase.execute().ok() && erase.changes() == 1;
}

std::vector<std::string> all_keys(std::string_view file) {
  Query keys(statements_for(table_for(file)).keys);
  std::vector<std::string> result;
  while (keys.step() == Step::row) result.push_back(keys.column_text(0));
  return result;
}

long long count_records(std::string_view file) {
  Query count(statements_for(table_for(file)).count);
  return count.step() == Step::row ? count.column_integer(0) : 0;
}

}  // namespace host::storage
