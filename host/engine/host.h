// host.h -- INTERNAL. The host engine: opens the host's parts, loads the
// module, and runs every host call into it.
//
// Each call below sets the current-channel variables for one channel, opens
// one database transaction, calls the module, and commits when the module
// returns, so that a call's changes are all or nothing.  Effects that the
// module asks for during a call (statuses, hang-ups) are queued and acted on
// once the call has returned.  Both the scenario runner and the board drive
// the module only through these calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/api/host_services.h"
#include "host/base/event.h"
#include "host/base/settings.h"
#include "host/base/status.h"
#include "host/mail/mail_requests.h"
#include "host/services/clock.h"
#include "host/services/memory.h"
#include "host/storage/database.h"

namespace host {

// Opens the database under settings.data_dir (creating it; see
// storage::open_database for what is refused, and FILL_NEW, which fills a
// new database in the transaction that creates it), applies the settings,
// makes the write-backs a stop left in the journal (write_back.h) and
// reports effects to the sink EVENTS, which must outlive the host.  Mail
// forwardings that a shutdown or a crash cut short in the last run are
// finished first (mail_requests.h).
Status open(const Settings& settings, EventSink& events, const std::function<Status()>& fill_new = {});
// What open() did to finish them, for the board's audit.
const std::vector<mail::Finished>& forwarding_finished_at_open();
// Closes the database and unloads the module.  A module not shut down
// (shutdown_module) is unloaded without its shutdown routine, as a stop
// without a shutdown would leave it; the next open() makes good its users'
// write-backs from the journal.
void close();

// Loads the module library at PATH and calls its entry _init__vidirero.
// An error also when that call could not be saved (the module is then not
// started).
Status load_module(const std::filesystem::path& path);
// Calls the module's shutdown routine; the module stays loaded.
void shutdown_module();

// ---- host calls into the module (each one transaction) ----

// The user on CHANNEL enters the module: substate 0, channel_state 6, an
// empty line, the input routine.  Returns its result; on 0 the user is back
// at the host (channel_state 2) and an exit event is reported.
int enter_module(int channel);
// The user on CHANNEL typed LINE.  Returns the input routine's result; on 0
// the user is back at the host and an exit event is reported.
int send_line(int channel, std::string_view line);
// Delivers status CODE to CHANNEL's status routine now.
void deliver_status(int channel, int code);
// Client requests.  Returns the handler's result; ANSWERED tells whether it
// gave one of the answers.
int agent_read(int channel, std::string_view name, bool* answered);
int agent_write(int channel, std::string_view name, std::string_view body, bool* answered);

enum class Logon { accepted, denied, no_account, busy, retired, on_line, stale };
// Terminal logon on CHANNEL: reads the account, calls the password-check
// vector with PASSWORD, then the connect hooks.
// Logon::retired (only with settings.refuse_retired): the account's handle
// was replaced by a change; the module's checks have run and the logon is
// refused.  Logon::busy also when the logon call could not be saved (the
// user has been told; the channel is free).
Logon logon(int channel, std::string_view handle, std::string_view password);
// The outcome of a logon as HANDLE while he is on line already, decided
// before any channel is taken: Logon::on_line when the password typed is
// his (PASSWORD_MATCHES, checked against his stored hash), Logon::denied
// when it is not.  Empty when he is not on line: the logon may go on.  The
// board asks this once the password is checked; the scenario runner does not.
std::optional<Logon> on_line_outcome(std::string_view handle, bool password_matches);
// The board's logon in two steps around the password hash, which it runs
// away from the event loop, with no host call (and no transaction) open
// meanwhile.  Before the hash: the stored hash of HANDLE's account (empty
// when there is no such account).  After it: logon_checked() logs on as
// logon() does, the password-check vector called with CHECKED.password in
// the same order, except that the host's own check answers CHECKED.matches
// instead of hashing.  Logon::stale, with nothing done, when the account's
// stored hash is no longer CHECKED.hash (the account was replaced
// meanwhile): check again.
struct CheckedPassword {
  std::string password;  // as typed
  std::string hash;      // the stored hash it was checked against
  bool matches = false;
};
std::string password_hash_of(std::string_view handle);
Logon logon_checked(int channel, std::string_view handle, const CheckedPassword& checked);
// A logon by the route that runs only the connect hooks.
Logon connect(int channel, std::string_view handle);
// The user on CHANNEL hangs up: his account is written back and the channel
// freed -- at once, or, while statuses are queued for the channel, once they
// have been delivered (he is leaving meanwhile, see channel_leaving).
// The channel is freed even when the write-back cannot be saved; it then
// stays in the journal and is reported on the console (write_back.h).
void logoff(int channel);
// The users on CHANNELS hang up together, as logoff() does for each, in one
// host call: one commit (one wait on the disk) for all their write-backs.
// When that call is undone, each leaves by his own logoff(), which retries
// and reports as for a single hang-up.  Channels not in use are skipped.
void logoff_together(std::span<const int> channels);
// Writes the account of CHANNEL's user back and frees the channel now, even
// while he is leaving; statuses still queued for it are dropped (shutdown).
void leave_now(int channel);
// Deletes the stored account HANDLE and calls the module's deletion routine.
// Returns false when there was no such account or the deletion was undone.
bool delete_account(std::string_view handle);
// As delete_account, and the handle stays reserved (storage/accounts.h), in
// the same call: the purge of an account whose handle a change retired.
bool purge_account(std::string_view handle);

// ---- statuses queued with btuinj ----
// Delivers the oldest; false when none was queued.  The status leaves the
// queue only with a delivery that was saved: an undone one is retried.
bool deliver_next_status();
size_t queued_statuses();

// False when the last host call was undone (its storage failed), so that a
// caller that retries (the board's status delivery) can wait first.
bool last_call_saved();

// ---- the host's view of channels ----
bool channel_in_use(int channel);  // a user is logged on there (or leaving)
// A user has left CHANNEL but is not gone yet: statuses are still queued
// for it.  The channel is in use until they have been delivered.
bool channel_leaving(int channel);
int channel_of(std::string_view handle);  // -1 when not on line
void set_refuse_inject(int channel, bool on);
// The in-memory account and the channel record of CHANNEL (those of a free
// channel are cleared), for the board's own reads.  CHANNEL is kept within
// 0 to MAX_CHANNELS-1.
const usracc& account_on(int channel);
const user& record_on(int channel);
// The handle of the user on CHANNEL; empty on a free channel.
std::string handle_on(int channel);
// Whether the user on CHANNEL is under a handle that a change has just
// replaced (his in-memory account retired: storage::retired_by_change).
bool handle_replaced_on(int channel);
// Whether statuses are queued for CHANNEL (work of his still to be done).
bool statuses_queued_for(int channel);
// Sets CHANNEL's record flags to FLAGS; a channel keeps its flags across
// logons until they are set again.
void set_channel_flags(int channel, uint32_t flags);

// The settable clock is in services/clock.h, the count of memory blocks
// in services/memory.h.

}  // namespace host
