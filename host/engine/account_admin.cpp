// account_admin.cpp -- the sysop's changes to one account (see
// account_admin.h).
#include "host/engine/account_admin.h"

#include <cstring>
#include <string>

#include "host/base/requires.h"
#include "host/channels/channels.h"
#include "host/engine/call.h"
#include "host/engine/host.h"
#include "host/engine/write_back.h"
#include "host/storage/account_journal.h"
#include "host/storage/accounts.h"

namespace host {
namespace {

// The error both edit paths give for an unknown handle; the handle is copied into the message, so
// the caller's view may end afterwards.
Status no_account(std::string_view handle) {
  return Status::Error("there is no account '" + std::string(handle) + "'");
}

// EDIT made to the in-memory account of the user on CHANNEL; a new
// password hash also reaches his stored account.
Status edit_on_line(int channel, const std::function<Status(usracc&)>& edit) {
  channels::remember(channel);  // undone with the call; journaled when changed
  usracc& held = channels::at(channel).account;
  // EDIT works on a copy. If it returns an error, or the new hash cannot be stored, the held
  // account keeps its old contents.
  usracc changed = held;
  Status s = edit(changed);
  if (!s.ok()) return s;
  if (std::memcmp(changed.pwhash, held.pwhash, sizeof held.pwhash) != 0) {
    std::optional<usracc> stored =
        storage::read_account(std::string_view(held.handle, strnlen(held.handle, HANDLE_SIZE)));
    if (stored) {
      // Only the hash goes into the stored record; his other changed fields stay in memory until
      // his account is written back.
      std::memcpy(stored->pwhash, changed.pwhash, sizeof stored->pwhash);
      s = storage::write_account(*stored);
    }
  }
  if (s.ok()) held = changed;
  return s;
}

// EDIT made to the stored account HANDLE of a user away.
Status edit_stored(std::string_view handle, const std::function<Status(usracc&)>& edit) {
  // A journaled write-back must reach the file first, or EDIT would start from an older record
  // than the one he left with.
  Status s = apply_journaled(handle);
  if (!s.ok()) return s;
  std::optional<usracc> stored = storage::read_account(handle);
  if (!stored) return no_account(handle);
  s = edit(*stored);
  return s.ok() ? storage::write_account(*stored) : s;
}

}  // namespace

Status held_account(std::string_view handle, std::optional<HeldAccount>* held) {
  REQUIRES(!call_running());
  held->reset();
  // An impossible handle is an ordinary "not found" here: Ok with *HELD empty, whereas
  // edit_account returns an error for it.
  if (handle.empty() || handle.size() >= HANDLE_SIZE) return Status::Ok();
  const int channel = channel_of(handle);
  if (channel >= 0) {
    *held = HeldAccount{account_on(channel), channel};
    return Status::Ok();
  }
  std::optional<usracc> account;
  // The journal is asked first because its copy is newer than the file's; it is only read here,
  // not applied.
  Status s = storage::journaled_account(handle, &account);
  if (s.ok() && !account) s = storage::find_account(handle, &account);
  if (s.ok() && account) *held = HeldAccount{*account, -1};
  return s;
}

Status edit_account(std::string_view handle, const std::function<Status(usracc&)>& edit) {
  REQUIRES(!call_running());
  if (handle.empty() || handle.size() >= HANDLE_SIZE) return no_account(handle);
  Status result = Status::Ok();
  // The body returns 1 even when EDIT fails, so that failure does not undo the call. This is why
  // EDIT must change nothing before returning an error.
  const CallOutcome call = run_call(0, Caller::nobody, [handle, &edit, &result] {
    const int channel = channel_of(handle);
    result = channel >= 0 ? edit_on_line(channel, edit) : edit_stored(handle, edit);
    return 1;
  });
  // Checked before `result`, which may be Ok from the body although the commit then failed.
  if (!call.saved) return Status::Error("the change could not be saved; nothing was changed (see the console)");
  return result;
}

}  // namespace host
