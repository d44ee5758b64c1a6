// handle_skeletons.h -- INTERNAL. Handles that read alike.
//
// A handle's skeleton is what is left of it once everything a reader
// cannot tell apart is folded away: case, blanks and the punctuation of
// handles (- . _ ') are dropped, and lookalikes are read as one, as
// Unicode's confusable skeletons read them for the board's handle
// characters: 0 as o, 1 and i as l (a capital I is an l to the eye, and
// case is dropped), 5 as s, m as rn, w as vv.  "Sys0p", "S.ysop" and
// "SYSOP" all read as "sysop".
//
// The database keeps the skeleton of every account's handle and every
// reserved handle in an indexed table, kept by triggers on the account
// file and the reserved handles, so every insert, rename and erase keeps
// it whatever code makes it (the module's data-file calls, the console,
// seeds).  The triggers are plain SQL: a board binary that knows nothing
// of them still keeps the table while it writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/base/status.h"

namespace host::storage {

// The skeleton of HANDLE (any text; characters outside the handle
// characters are kept as they are, lower-cased).
std::string handle_skeleton(std::string_view handle);

// Creates the skeleton table and its triggers when the open database
// lacks them or holds those of another folding, and then fills the table
// from the account file and the reserved handles.  Runs inside the
// opening transaction, after the account file is open.
Status keep_handle_skeletons();

// Whether an account's handle or a reserved handle reads like HANDLE: Ok
// with *LOOKALIKE set to that handle when one does, empty when none does;
// an error when the database cannot answer.  A user's own handle counts
// too: the storage layer does not know who asks, and a restyling that only
// reads like the handle he has ("Ann" to "Ann.") is refused like the
// handle itself.
Status find_lookalike(std::string_view handle, std::optional<std::string>* lookalike);

}  // namespace host::storage
