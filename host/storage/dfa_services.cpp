// dfa_services.cpp -- the data-file services of host_services.h (dfaOpen to
// dfaDelete, and accbb) over the tables of datafiles.cpp.
//
// Design notes.
//   Selection: a bounded stack.  dfaSetBlk pushes, dfaRstBlk pops; the top is
//   the selected file.  A push past the bound is counted but selects nothing,
//   so every later call answers 0 until the matching pop; a pop with nothing
//   pushed is ignored.  A pointer that is not a live handle selects nothing.
//   Current record: each file remembers the stored key of its current record.
//     dfaAcqLock found    -> current = that record
//     dfaAcqLock missed   -> no current record
//     dfaInsert succeeded -> current = the inserted record
//     dfaUpdate succeeded -> current = the rewritten record (its new key)
//     dfaDelete           -> no current record
//   dfaUpdate and dfaDelete with no current record answer 0 and change
//   nothing.  A closed file (dfaClose) answers 0 to everything.
//   Errors: a look-up or change the database cannot carry out answers 0 like
//   "not found", and fails the host call it was made in (database.h): the
//   call is rolled back whole whatever the module does with the 0, and no
//   later statement of the call runs.
//   Look-ups: only key number 0 is kept; dfaAcqLock answers only mode 5
//   (equal key), dfaQuery only mode 55 (exists); any other mode answers 0.
//   Reserved handles: on the account file, dfaQuery answers 1 for one, and
//   dfaInsert or dfaUpdate of a record keyed by one answers 0.
//   Lookalike handles: on the account file, dfaQuery also answers 1 for a
//   key that reads like another account's handle or a reserved one
//   (handle_skeletons.h), so the handle change refuses it as in use.
#include <array>
#include <optional>
#include <string>

#include "host/api/host_services.h"
#include "host/storage/accounts.h"
#include "host/storage/datafile_handle.h"
#include "host/storage/datafiles.h"
#include "host/storage/handle_skeletons.h"

struct dfafile* accbb = nullptr;

namespace {

using host::storage::datafile_is_open;
using host::storage::Outcome;

// The account file keeps reserved handles as taken keys (accounts.h): an
// existence query answers yes, an insert or a rewrite onto one is refused.
bool reserved_account_key(const dfafile* file, std::string_view key) {
  return file == accbb && host::storage::is_reserved(key);
}

// Whether KEY reads like another account's handle or a reserved one, on
// the account file.  A look-up that fails answers yes: an unchecked handle
// is not free.
bool lookalike_account_key(const dfafile* file, std::string_view key) {
  if (file != accbb) return false;
  std::optional<std::string> lookalike;
  return !host::storage::find_lookalike(key, &lookalike).ok() || lookalike.has_value();
}

constexpr int kMaxSelectionDepth = 32;
std::array<dfafile*, kMaxSelectionDepth> selections{};
int selection_depth = 0;  // may exceed kMaxSelectionDepth: the excess selects nothing

// The selected file when it is open; null otherwise.
dfafile* selected() {
  if (selection_depth <= 0 || selection_depth > kMaxSelectionDepth) return nullptr;
  dfafile* file = selections[static_cast<size_t>(selection_depth - 1)];
  return datafile_is_open(file) ? file : nullptr;
}

// The key argument of a look-up: a NUL-terminated text, or a record whose
// first field is its key.  Never read past 29 bytes or the NUL.
std::string key_argument(const void* key) { return key != nullptr ? host::storage::record_key(key) : std::string(); }

}  // namespace

void host::storage::reset_selections() { selection_depth = 0; }

extern "C" {

struct dfafile* dfaOpen(const char* name, int record_length, int /*unused*/) {
  dfafile* file = host::storage::open_datafile(name != nullptr ? name : "", record_length);
  file->opened_by_module = true;
  return file;
}

void dfaClose(struct dfafile* file) {
  if (!datafile_is_open(file)) return;
  file->open = false;
  file->has_current = false;
}

void dfaSetBlk(struct dfafile* file) {
  if (selection_depth < kMaxSelectionDepth) selections[static_cast<size_t>(selection_depth)] = file;
  ++selection_depth;
}

void dfaRstBlk(void) {
  if (selection_depth > 0) --selection_depth;
}

int dfaAcqLock(void* buffer, const void* key, int key_number, int mode, int /*lock*/) {
  dfafile* file = selected();
  if (file == nullptr || key == nullptr || key_number != 0 || mode != DFA_EQUAL) return 0;
  std::string stored_key;
  file->has_current = host::storage::find_record(*file, key_argument(key), buffer, &stored_key) == Outcome::done;
  if (file->has_current) file->current_key = std::move(stored_key);
  return file->has_current ? 1 : 0;
}

int dfaQuery(const void* key, int key_number, int mode) {
  dfafile* file = selected();
  if (file == nullptr || key == nullptr || key_number != 0 || mode != DFA_EXISTS) return 0;
  const std::string wanted = key_argument(key);
  return host::storage::record_exists(*file, wanted) == Outcome::done || reserved_account_key(file, wanted) ||
                 lookalike_account_key(file, wanted)
             ? 1
             : 0;
}

int dfaInsert(const void* buffer) {
  dfafile* file = selected();
  if (file == nullptr || buffer == nullptr) return 0;
  if (reserved_account_key(file, host::storage::key_of_record(*file, buffer))) return 0;
  if (host::storage::insert_record(*file, buffer) != Outcome::done) return 0;
  file->has_current = true;
  file->current_key = host::storage::key_of_record(*file, buffer);
  if (file == accbb) host::storage::note_account_inserted(file->current_key);
  return 1;
}

int dfaUpdate(const void* buffer) {
  dfafile* file = selected();
  if (file == nullptr || buffer == nullptr || !file->has_current) return 0;
  if (reserved_account_key(file, host::storage::key_of_record(*file, buffer))) return 0;
  if (host::storage::replace_record(*file, file->current_key, buffer) != Outcome::done) return 0;
  file->current_key = host::storage::key_of_record(*file, buffer);
  return 1;
}

int dfaDelete(void) {
  dfafile* file = selected();
  if (file == nullptr || !file->has_current) return 0;
  file->has_current = false;
  return host::storage::delete_record(*file, file->current_key) == Outcome::done ? 1 : 0;
}

}  // extern "C"
