// logon.cpp -- users arriving and leaving: logon with the password-check
// vector and the connect hooks, the connect-only route, hang-up, and the
// deletion of accounts.
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/channels/channels.h"
#include "host/engine/call.h"
#include "host/engine/host.h"
#include "host/engine/write_back.h"
#include "host/services/classes.h"
#include "host/services/passwords.h"
#include "host/services/registration.h"
#include "host/storage/account_journal.h"
#include "host/storage/accounts.h"

namespace host {
namespace {

// Runs the connect hooks for the user now on line on CHANNEL.
void run_connect_hooks() {
  for (int (*hook)(void) : services::connect_hooks()) {
    if (!channels::at(usrnum).in_use || channels::at(usrnum).hangup_pending) break;
    hook();
  }
}

// Refuses the logon in progress on CHANNEL: nothing is written back.
void refuse(int channel) { channels::release(channel); }

// Takes the stored account HANDLE onto CHANNEL and makes it current; a
// write-back of HANDLE left in the journal is made first.
Logon take_on(int channel, std::string_view handle) {
  if (channel_of(handle) < 0) {
    Status s = apply_journaled(handle);
    if (!s.ok())
      shocst("HOST ERROR", "cannot write back the account of %.*s: %s", static_cast<int>(handle.size()), handle.data(),
             s.message().c_str());
  }
  std::optional<usracc> account = storage::read_account(handle);
  if (!account) return Logon::no_account;
  if (!channels::valid(channel) || channels::at(channel).in_use) return Logon::busy;
  channels::occupy(channel, *account, services::class_for(account->class_name));
  channels::make_current(channel);
  return Logon::accepted;
}

// The logon of logon() and logon_checked(): PASSWORD goes to the
// password-check vector; the host's check hashes it (CHECKED null), or
// answers CHECKED->matches when the stored hash is still CHECKED->hash.
Logon log_on(int channel, std::string_view handle, std::string_view password, const CheckedPassword* checked) {
  Logon outcome = Logon::accepted;
  const CallOutcome call = run_call(channel, Caller::user, [&] {
    outcome = take_on(channel, handle);
    if (outcome != Logon::accepted) return 0;
    if (checked != nullptr) {
      if (stored_hash(channels::at(channel).account) != checked->hash) {
        refuse(channel);
        outcome = Logon::stale;
        return 0;
      }
      services::answer_next_password_check(checked->matches);
    }
    std::string typed(password);
    const int accepted = chkpsw(typed.c_str());
    services::end_password_answer();
    if (accepted == 0) {
      refuse(channel);
      report({.kind = Event::Kind::denied, .channel = channel});
      outcome = Logon::denied;
      return 0;
    }
    if (settings().refuse_retired && storage::retired_by_change(channels::at(channel).account)) {
      refuse(channel);
      outcome = Logon::retired;
      return 0;
    }
    usrptr->channel_state = CHANNEL_ONLINE;
    run_connect_hooks();
    return 1;
  });
  return call.saved ? outcome : Logon::busy;
}

}  // namespace

Logon logon(int channel, std::string_view handle, std::string_view password) {
  return log_on(channel, handle, password, nullptr);
}

std::optional<Logon> on_line_outcome(std::string_view handle, bool password_matches) {
  if (channel_of(handle) < 0) return std::nullopt;
  return password_matches ? Logon::on_line : Logon::denied;
}

std::string password_hash_of(std::string_view handle) {
  if (handle.empty() || handle.size() >= HANDLE_SIZE) return {};
  std::optional<usracc> account = storage::read_account(handle);
  return account ? stored_hash(*account) : std::string();
}

Logon logon_checked(int channel, std::string_view handle, const CheckedPassword& checked) {
  return log_on(channel, handle, checked.password, &checked);
}

Logon connect(int channel, std::string_view handle) {
  Logon outcome = Logon::accepted;
  const CallOutcome call = run_call(channel, Caller::user, [&] {
    outcome = take_on(channel, handle);
    if (outcome != Logon::accepted) return 0;
    usrptr->channel_state = CHANNEL_ONLINE;
    run_connect_hooks();
    return 1;
  });
  return call.saved ? outcome : Logon::busy;
}

void logoff(int channel) {
  if (!channel_in_use(channel)) return;
  const auto leave = [channel] {
    depart(channel, false);
    return 1;
  };
  if (run_call(channel, Caller::user, leave).saved || !channel_in_use(channel)) return;
  // The call was undone.  With statuses still queued he leaves once they
  // are delivered, as after a saved log-off.
  if (channels::has_statuses(channel)) {
    run_call(channel, Caller::user, leave);
    return;
  }
  // Otherwise the write-back could not be saved: its journal entry holds the
  // account as the last saved call left it.  The user leaves all the same.
  const usracc& account = channels::at(channel).account;
  const std::string handle(account.handle, strnlen(account.handle, HANDLE_SIZE));
  write_back_failed(handle);
  shocst("HOST ERROR", "the account of %s could not be written back at log-off; it is kept and written back later",
         handle.c_str());
  channels::release(channel);
  report({.kind = Event::Kind::hangup, .channel = channel});
}

void logoff_together(std::span<const int> channels) {
  std::vector<int> on_line;
  for (int channel : channels) {
    if (channel_in_use(channel)) on_line.push_back(channel);
  }
  if (on_line.empty()) return;
  if (on_line.size() == 1) return logoff(on_line.front());
  const CallOutcome call = run_call(0, Caller::nobody, [&on_line] {
    for (int channel : on_line) depart(channel, false);
    return 1;
  });
  if (call.saved) return;
  for (int channel : on_line) logoff(channel);
}

namespace {
// Deletes the stored account NAME and its keys and calls the module's
// deletion routine; RESERVE: the handle stays reserved.  One host call.
bool remove_account(const std::string& name, bool reserve) {
  bool existed = false;
  const CallOutcome call = run_call(0, Caller::nobody, [&] {
    existed = storage::erase_account(name);
    if (!storage::erase_keys(name).ok()) return 0;
    if (reserve && existed) {
      Status s = storage::reserve_handle(name);
      if (!s.ok()) shocst("HOST ERROR", "cannot reserve %s: %s", name.c_str(), s.message().c_str());
    }
    // A write-back still waiting would bring the account back.
    Status forgotten = storage::forget_journaled(name);
    if (!forgotten.ok())
      shocst("HOST ERROR", "cannot forget the write-back of %s: %s", name.c_str(), forgotten.message().c_str());
    struct module* m = services::registered_module();
    if (m != nullptr && m->on_delete_account != nullptr) m->on_delete_account(name.c_str());
    return 1;
  });
  return call.saved && existed;
}
}  // namespace

bool delete_account(std::string_view handle) { return remove_account(std::string(handle), false); }

bool purge_account(std::string_view handle) { return remove_account(std::string(handle), true); }

}  // namespace host
