// held_mail.cpp -- counting, moving and discarding held mail (see
// held_mail.h).
#include "host/server/board/held_mail.h"

#include <cstring>
#include <functional>

#include "host/base/requires.h"
#include "host/engine/call.h"
#include "host/mail/mailbase.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"

namespace host::server {
namespace {

// Joins the account store and the mail store to deal with mail by handle. Mailboxes of former
// handles are found by paging through accounts and comparing password hashes; moving and deleting
// each run in one transaction, where the checks on the handle come before any mail is touched.
// Every public function requires an open database and no running call.
constexpr size_t kAccountPage = 256;  // retired accounts read at a time

// The account mail from OLD may be moved to: *TARGET; an error saying why
// the mail may not be moved, or that the account cannot be read.
Status move_target(std::string_view old_handle, std::string_view new_handle, usracc* target) {
  const std::string old_name(old_handle);
  const std::string new_name(new_handle);
  if (sameas(old_name.c_str(), new_name.c_str()) != 0) return Status::Error("the two handles are the same");
  std::optional<usracc> new_account;
  Status s = storage::find_account(new_handle, &new_account);
  if (!s.ok()) return s;
  if (!new_account) return Status::Error("there is no account '" + new_name + "'");
  if (storage::retired_by_change(*new_account)) {
    return Status::Error("'" + new_name + "' was retired by a handle change");
  }
  *target = *new_account;
  return Status::Ok();
}

}  // namespace

long long held_mail_count(std::string_view handle) {
  REQUIRES(storage::database_open() && !call_running());
  return mail::count_messages_for(handle);
}

Status old_mailboxes_of(const usracc& account, std::vector<OldMailbox>* found) {
  REQUIRES(storage::database_open() && !call_running());
  found->clear();
  if (account.pwhash[0] == '\0') return Status::Ok();  // no password: nothing tells a copy apart
  std::string after;
  for (;;) {
    std::vector<usracc> page;
    Status s = storage::accounts_after(after, kAccountPage, true, &page);
    if (!s.ok()) {
      found->clear();
      return s;
    }
    for (const usracc& old : page) {
      // The whole hash field is compared; the second test leaves out the account itself, which
      // would otherwise match.
      if (std::memcmp(old.pwhash, account.pwhash, sizeof old.pwhash) != 0 ||
          strncmp(old.handle, account.handle, HANDLE_SIZE) == 0) {
        continue;
      }
      std::string handle(old.handle, strnlen(old.handle, HANDLE_SIZE));
      if (const long long messages = mail::count_messages_for(handle); messages > 0) {
        found->push_back({std::move(handle), messages});
      }
    }
    // A page that is not full is the last. With 300 accounts the pages hold 256 and 44; with
    // exactly 256 a second, empty page ends the loop, so back() below is not reached on an empty
    // page.
    if (page.size() < kAccountPage) return Status::Ok();
    after.assign(page.back().handle, strnlen(page.back().handle, HANDLE_SIZE));
  }
}

Status move_held_mail(std::string_view old_handle, std::string_view new_handle, long long* moved) {
  REQUIRES(storage::database_open() && !call_running());
  *moved = 0;
  return storage::run_in_transaction([&] {
    usracc target;
    Status s = move_target(old_handle, new_handle, &target);
    if (!s.ok()) return s;
    // The mail goes to the handle as the account stores it, not as the caller typed it. strnlen
    // keeps the read inside the field even if no null ends it.
    const std::string stored_name(target.handle, strnlen(target.handle, HANDLE_SIZE));
    return mail::move_messages(old_handle, stored_name, moved);
  });
}

Status release_reserved_handle(std::string_view handle, long long* deleted) {
  REQUIRES(storage::database_open() && !call_running());
  *deleted = 0;
  return storage::run_in_transaction([&] {
    bool was_reserved = false;
    Status s = storage::unreserve_handle(handle, &was_reserved);
    if (!s.ok()) return s;
    // This return comes before the deletion, so mail of a handle that was not reserved stays.
    if (!was_reserved) return Status::Error("'" + std::string(handle) + "' is not a reserved handle");
    return mail::delete_messages_for(handle, deleted);
  });
}

}  // namespace host::server
