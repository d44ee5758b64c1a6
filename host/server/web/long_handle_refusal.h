// long_handle_refusal.h -- INTERNAL. What the page is told of a handle too
// long for the handle changer's client requests.
//
// A write request carries each handle in a field of 30 bytes (29 and the
// zero byte), and the handle changer cuts a longer one to fit: a long
// proposal would be judged, and paid for, as its first 29 bytes.  No
// handle the changer accepts is that long (its longest is 29 characters),
// so the board does not send such a request: it answers with the refusal
// the handle changer gives a typed handle of that length, in the changer's
// own words from its message file, quoting what was typed whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::server::web {

// The longest handle a write request's field carries, in bytes.
inline constexpr size_t kLongestFieldHandle = 29;

// For a write request of OLD_HANDLE (empty: an own change) and NEW_HANDLE:
// none when both fit their fields; else the refusal text -- that no user
// has OLD_HANDLE when it is the one too long, else that NEW_HANDLE is too
// long, with the changer's limit.
std::optional<std::string> long_handle_refusal(std::string_view old_handle, std::string_view new_handle);

}  // namespace host::server::web
