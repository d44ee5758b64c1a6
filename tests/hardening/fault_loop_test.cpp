// fault_loop_test.cpp -- every call is all or nothing under one fault at
// any point.  For each call below and each kind of fault (a statement, a
// file read, a write, a sync), the Nth of its kind fails once, N = 1, 2, ...,
// and the same call is tried again, until N is past every operation of its
// kind that the call makes.  After every try the stored state, the console
// log and the status queue are either as before the call (the channels too,
// and the user was told that nothing was changed) or as an unfaulted run of
// the call leaves them (a log-off that is undone lets the user go all the
// same, and the retry of his write-back then completes it); after a try that completed the call, the next one
// starts from a board prepared anew.  The database runs with
// synchronous=FULL, so that commits sync and their syncs are faulted, and a
// small page cache, so that changed pages are written while a call runs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "host/channels/channels.h"
#include "host/engine/call.h"
#include "host/engine/host.h"
#include "host/engine/write_back.h"
#include "host/mail/mailbase.h"
#include "host/services/change_log.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"
#include "host/storage/datafiles.h"
#include "tests/hardening/fault_vfs.h"
#include "tests/hardening/hardening_host.h"
#include "tests/hardening/statement_faults.h"
#include "tests/hardening/stored_state.h"

namespace hardening {
namespace {

// What the user and the sysop can observe of the board between calls.
struct Observed {
  std::string stored;      // stored_state()
  std::string change_log;  // the change log's changes, without their dates
  std::string console;     // the console log, without its timestamps
  std::string queue;       // the queued statuses, oldest first
  std::string on_line;     // the channels with a user on line
  bool operator==(const Observed&) const = default;
};

void PrintTo(const Observed& o, std::ostream* out) {
  *out << "\nstored:\n"
       << o.stored << "change log:\n"
       << o.change_log << "console:\n"
       << o.console << "queue: " << o.queue << "\non line: " << o.on_line << "\n";
}

// The console log without timestamps, and without the host's reports of
// undone calls and of change log appends that waited, which each try adds
// to.
std::string console_log(const HardeningHost& board) {
  std::ifstream in(board.dir() / "console.log");
  std::string text, line;
  constexpr size_t kStamp = sizeof "2026-01-01 00:00:00 " - 1;
  while (std::getline(in, line)) {
    std::string entry = line.substr(std::min(kStamp, line.size()));
    if (entry.rfind("HOST ERROR: a call on channel", 0) != 0 && entry.rfind("CHANGE LOG: ", 0) != 0)
      text += entry + "\n";
  }
  return text;
}

// The change log's lines without the date and time an entry begins with.
std::string change_log(const HardeningHost& board) {
  std::ifstream in(board.dir() / "nuvchg.log");
  std::string text, line;
  constexpr size_t kStamp = sizeof "01/01/2026 00:00:00 " - 1;
  while (std::getline(in, line)) {
    const bool first_line = line.find(" changed user handle:") != std::string::npos;
    text += (first_line ? line.substr(std::min(kStamp, line.size())) : line) + "\n";
  }
  return text;
}

// Stored state with the board's password hash (salted anew for each board)
// written as one word, so that two boards compare.
std::string stored_without_salt(const HardeningHost& board) {
  std::string stored = stored_state();
  const std::string& hash = board.password_hash();
  for (size_t at = stored.find(hash); !hash.empty() && at != std::string::npos; at = stored.find(hash, at))
    stored.replace(at, hash.size(), "<hash>");
  return stored;
}

Observed observe(const HardeningHost& board) {
  std::string queue;
  for (const auto& s : host::channels::status_queue())
    queue += std::to_string(s.channel) + ":" + std::to_string(s.code) + " ";
  std::string on_line;
  for (int n = 0; n < nterms; ++n)
    if (host::channel_in_use(n)) on_line += std::to_string(n) + " ";
  // An append to the change log that a fault struck after the commit is
  // made by the next call; the observation makes it first.
  host::services::write_change_log();
  return {stored_without_salt(board), change_log(board), console_log(board), queue, on_line};
}

// The channel records of the board's channels, to compare within one board.
std::string channel_bytes() {
  std::string bytes;
  for (int n = 0; n < nterms; ++n) {
    const host::channels::Channel& c = host::channels::at(n);
    bytes += std::string(reinterpret_cast<const char*>(&c.record), sizeof c.record) +
             std::string(reinterpret_cast<const char*>(&c.account), sizeof c.account) + (c.in_use ? "u" : "-") +
             (c.hangup_pending ? "h" : "-");
  }
  return bytes;
}

// ---- the calls, each with the preparation that leads up to it ----

void own_change_ready(HardeningHost& board) { board.prepare_own_change(); }

void own_change_confirmed(HardeningHost& board) {
  own_change_ready(board);
  host::send_line(0, "Y");
  ASSERT_TRUE(host::storage::read_account("Newname").has_value());
}

void forced_change_ready(HardeningHost& board) {
  board.add_account("Sysop", 0, {"RENAME", "SYSOP"});
  board.add_account("Victim", 0, {});
  ASSERT_TRUE(host::mail::add_message("Victim", "Sysop", "Note", "three").ok());
  board.log_on_in_module(0, "Sysop");
  ASSERT_EQ(host::logon(1, "Victim", "secret"), host::Logon::accepted);
  host::send_line(0, "O");
  host::send_line(0, "Victim");
  host::send_line(0, "Renamed");
  ASSERT_EQ(host::channels::at(0).record.substate, 7);
}

// A user on line with nothing queued for him.
void user_on_line(HardeningHost& board) {
  board.add_account("Leaver", 40, {});
  board.log_on_in_module(0, "Leaver");
}

// Mover hangs up right after his change: he is gone, and his account
// written back, once the status queued for him has been delivered.
void own_change_then_hang_up(HardeningHost& board) {
  own_change_confirmed(board);
  host::logoff(0);
  ASSERT_GT(host::queued_statuses(), 0u);
}

// The own change is made and its forwarding has begun: the next status
// moves a message.
void forwarding_under_way(HardeningHost& board) {
  own_change_confirmed(board);
  while (host::queued_statuses() > 0 && host::mail::messages_for("Newname").empty()) host::deliver_next_status();
  ASSERT_EQ(host::mail::messages_for("Newname").size(), 1u);
}

struct Case {
  const char* name;
  std::map<int, std::string> options;
  void (*prepare)(HardeningHost&);
  std::function<void()> call;
  // The call is a log-off: when it is undone the user leaves all the same,
  // his write-back kept in the journal and made by the next retry.
  bool leaves = false;
};

const Case kCases[] = {
    {"own_change", {{17, "yes"}}, own_change_ready, [] { host::send_line(0, "Y"); }},
    {"forced_change", {}, forced_change_ready, [] { host::send_line(0, "Y"); }},
    {"relog", {{17, "no"}}, own_change_confirmed, [] { host::deliver_next_status(); }},
    {"logoff", {}, user_on_line, [] { host::logoff(0); }, true},
    {"logoff_after_change", {{17, "no"}}, own_change_then_hang_up, [] { host::deliver_next_status(); }},
};

// A forwarding step is retried from the same point: the mail library's
// request state is undone with the call, and its answers to a step whose
// storage failed keep the module's job where it was ("not yet", not
// "failed", which would end the job).
const Case kForwardingCases[] = {
    {"forwarding_step", {{17, "yes"}}, forwarding_under_way, [] { host::deliver_next_status(); }},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

struct FaultKind {
  const char* name;
  std::function<void(int n)> arm;
  std::function<bool()> clear;  // disarms; answers whether the fault struck
};

// A fault of the VFS: the Nth operation of KIND answers CODE.
FaultKind file_fault(const char* name, Operation kind, int code) {
  auto armed = std::make_shared<int>(0);
  return {name,
          [=](int n) {
            *armed = n;
            fail_operation(kind, n, code);
          },
          [=] {
            const bool struck = operations_seen(kind) >= *armed;
            fail_operation(kind, 0, 0);
            return struck;
          }};
}

void PrintTo(const FaultKind& k, std::ostream* out) { *out << k.name; }

const FaultKind kKinds[] = {
    {"statement", [](int n) { fail_nth_statement(host::storage::db(), n); },
     [] { return clear_statement_fault(host::storage::db()); }},
    file_fault("read", Operation::read, SQLITE_IOERR_READ),
    file_fault("write", Operation::write, SQLITE_FULL),
    file_fault("sync", Operation::sync, SQLITE_IOERR_FSYNC),
};

// Opens the board of CASE, prepared up to its call, durable, with a small
// page cache and without a memory map, so that every page read is a read of
// the VFS.
std::unique_ptr<HardeningHost> prepared_board(const Case& c) {
  auto board = std::make_unique<HardeningHost>(4, c.options, true);
  for (const char* pragma : {"PRAGMA synchronous=FULL", "PRAGMA cache_size=4", "PRAGMA mmap_size=0"})
    EXPECT_EQ(sqlite3_exec(host::storage::db(), pragma, nullptr, nullptr, nullptr), SQLITE_OK) << pragma;
  c.prepare(*board);
  return board;
}

// An upper bound on the tries of one loop: far above the statements, reads,
// writes and syncs of any of the calls.
constexpr int kMaxTries = 2000;

class FaultLoop : public testing::TestWithParam<std::tuple<Case, FaultKind>> {
 protected:
  static void SetUpTestSuite() { install_fault_vfs(); }
  void TearDown() override {
    fail_operation(Operation::read, 0, 0);  // disarms whichever was armed
    if (host::storage::database_open()) clear_statement_fault(host::storage::db());
  }
};

TEST_P(FaultLoop, EveryTryLeavesTheCallUndoneOrComplete) {
  const auto& [c, kind] = GetParam();
  Observed before, complete;
  {
    auto reference = prepared_board(c);
    before = observe(*reference);
    c.call();
    complete = observe(*reference);
  }
  ASSERT_NE(before, complete) << "the unfaulted call changes nothing";

  auto board = prepared_board(c);
  ASSERT_EQ(observe(*board), before) << "the preparation is not repeatable";
  int undone = 0;
  for (int n = 1;; ++n) {
    ASSERT_LT(n, kMaxTries) << "the faults never ran out";
    const std::string channels = channel_bytes();
    board->events.lines.clear();
    kind.arm(n);
    c.call();
    const bool struck = kind.clear();
    const Observed now = observe(*board);
    if (now == complete) {
      EXPECT_FALSE(board->events.saw("console HOST ERROR")) << "fault " << n;
      if (!struck) break;
      // The fault did not stop the call (SQLite got over it): the next N
      // needs a board back before the call.
      board.reset();
      board = prepared_board(c);
      continue;
    }
    ASSERT_TRUE(struck) << "unfaulted try " << n << " did not complete the call:" << testing::PrintToString(now);
    ASSERT_EQ(now.stored, before.stored) << "fault " << n << " left a half change";
    if (c.leaves) {
      EXPECT_EQ(now.on_line, complete.on_line) << "fault " << n << ": the user did not leave";
      EXPECT_TRUE(board->events.saw("console HOST ERROR: the account of")) << "fault " << n;
      EXPECT_EQ(host::retry_write_backs(), 0u) << "fault " << n;
      EXPECT_EQ(observe(*board).stored, complete.stored) << "fault " << n << ": the write-back was not made";
      board.reset();
      board = prepared_board(c);
      ++undone;
      continue;
    }
    ASSERT_EQ(now.console, before.console) << "fault " << n << " logged an undone call";
    ASSERT_EQ(now.change_log, before.change_log) << "fault " << n << " logged an undone change";
    ASSERT_EQ(now.queue, before.queue) << "fault " << n << " lost or added a status";
    ASSERT_EQ(channel_bytes(), channels) << "fault " << n << " changed a channel";
    ASSERT_EQ(board->events.lines.size(), 2u) << "fault " << n << ": " << testing::PrintToString(board->events.lines);
    EXPECT_EQ(board->events.lines[0].rfind("console HOST ERROR: a call on channel 0 was undone", 0), 0u);
    EXPECT_EQ(board->events.lines[1], std::string("out 0 ") + host::kNotSaved);
    ++undone;
  }
  EXPECT_GT(undone, 0) << "no fault struck the call";
}

std::string case_name(const testing::TestParamInfo<std::tuple<Case, FaultKind>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultLoop, testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kKinds)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Forwarding, FaultLoop,
                         testing::Combine(testing::ValuesIn(kForwardingCases), testing::ValuesIn(kKinds)), case_name);

}  // namespace
}  // namespace hardening
