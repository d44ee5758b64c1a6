// session.h -- a running host for the benchmarks: the population, the
// module started with the benchmark's options, 255 users on line.
//
// Only one host runs per process, so benchmarks that need the same session
// share it: use_session() keeps the running host when the kind asked for is
// the one running, and otherwise closes it and opens the one asked for.
// Every session starts from the same state: the benchmark's own accounts
// (the mover, the sysop, the forced-change target, the floor's handles) are
// removed and seeded again, and channels 1 to 255 carry seeded users.
// The first session on a population in a run opens it as the board starts,
// every page checked (quick_check: seconds per gigabyte); the sessions that
// reopen it later in the run, after this program closed it, check its
// tables only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/base/event.h"
#include "host/engine/host.h"

namespace bench {

// Counts what the host reports and keeps nothing, so that the sink costs
// next to nothing beside the work measured.
class CountingEvents : public host::EventSink {
 public:
  long long texts = 0;  // out, inject, refused, bye, console
  long long other = 0;  // every other event

  void take(const host::Event& event) override {
    using Kind = host::Event::Kind;
    const bool text = event.kind == Kind::out || event.kind == Kind::inject || event.kind == Kind::refused ||
                      event.kind == Kind::bye || event.kind == Kind::console;
    ++(text ? texts : other);
  }
};

// The host's settings for a benchmark host on DATA_DIR: 256 channels, the
// built message file, and SYNCHRONOUS.
host::Settings base_settings(const std::filesystem::path& data_dir, host::storage::Synchronous synchronous);

struct SessionKind {
  long long size = 1000;      // accounts and messages in the population
  bool forward_mail = false;  // the module's forward_mail option
  host::storage::Synchronous synchronous = host::storage::Synchronous::off;
  bool announce = true;  // the module's announce_changes option
  bool operator==(const SessionKind&) const = default;
};

// The benchmark's own handles.
inline constexpr const char* kMoverHandles[2] = {"Movera", "Moverb"};
inline constexpr const char* kTargetHandles[2] = {"Targeta", "Targetb"};
inline constexpr const char* kFloorHandles[2] = {"Floora", "Floorb"};
inline constexpr const char* kSysop = "Sysopbench";
inline constexpr int kMoverChannel = 0;
inline constexpr int kMoverMessages = 100;  // mail the mover forwards per round

// Makes KIND the running session, with channel 0 free.  Aborts the process
// with a message when the host cannot be set up.
void use_session(const SessionKind& kind);
// What the running session's host has reported so far.
const CountingEvents& session_events();
// The mover's present handle: whichever of kMoverHandles has an account.
const char* mover_handle();
// Puts HANDLE on channel 0 in the module's main menu, logging off whoever
// was there.
void seat(std::string_view handle);
// Closes the running session, if any.
void end_session();

// Removes every trace of HANDLE the benchmarks may leave: account, keys,
// last_change, registry entry, alert, mail.  Outside any host call.
void erase_handle(std::string_view handle);
// Stores a registry entry for HANDLE.
void put_registry(std::string_view handle);
// Stores COUNT messages for HANDLE.
void put_mail(std::string_view handle, int count);
// Deletes every message stored for HANDLE.
void delete_mail(std::string_view handle);

// Logs HANDLE on CHANNEL (no password check) and enters the module.
void log_on_in_module(int channel, std::string_view handle);
// Sends LINE as the user of CHANNEL and delivers every queued status.
void type(int channel, std::string_view line);

// Hands TEXT to each user on line (channels 1 to 255) as the host hands a
// notice to the session's sink: the delivery of a pre-rendered notice.
void deliver_notices(std::string_view text);
// Checkpoints the WAL when it is due, as the board's loop does between
// callers' calls.
void checkpoint_between_calls();

// Stops the program when S failed.
void require(const host::Status& s, const char* what);

}  // namespace bench
