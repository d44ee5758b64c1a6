// faults_test.cpp -- a call whose transaction cannot be saved (a full disk,
// a write error, a database turned read-only) is undone whole: nothing
// stored changes, the channel records are as they were, no status is left
// queued, nobody is told of the change, and the user is told that nothing
// was changed.  Once the fault is gone the same change goes through.  A
// statement that fails inside a call fails the call in the same way.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>

#include "host/channels/channels.h"
#include "host/engine/call.h"
#include "host/engine/host.h"
#include "host/mail/mailbase.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"
#include "host/storage/datafiles.h"
#include "tests/hardening/fault_vfs.h"
#include "tests/hardening/hardening_host.h"
#include "tests/hardening/statement_faults.h"
#include "tests/hardening/stored_state.h"
#include "tests/support/temp_directory.h"

namespace hardening {
namespace {

struct Fault {
  const char* name;
  int code;
};

constexpr Fault kFaults[] = {
    {"disk_full", SQLITE_FULL},
    {"write_error", SQLITE_IOERR_WRITE},
    {"read_only", SQLITE_READONLY},
};

// The records of CHANNEL as bytes, to compare before and after.
std::string channel_bytes(int channel) {
  const host::channels::Channel& c = host::channels::at(channel);
  return std::string(reinterpret_cast<const char*>(&c.record), sizeof c.record) +
         std::string(reinterpret_cast<const char*>(&c.account), sizeof c.account);
}

class FaultTest : public testing::TestWithParam<Fault> {
 protected:
  static void SetUpTestSuite() { install_fault_vfs(); }
  void TearDown() override { fail_writes(0); }
};

// Runs LINE on CHANNEL with writes failing; expects the call undone.
void expect_undone(HardeningHost& board, int code, const std::function<void()>& call, bool client) {
  const std::string before = stored_state();
  const std::string channel0 = channel_bytes(0), channel1 = channel_bytes(1);
  board.events.lines.clear();
  fail_writes(code);
  call();
  fail_writes(0);
  ASSERT_EQ(board.events.lines.size(), 2u) << testing::PrintToString(board.events.lines);
  EXPECT_EQ(board.events.lines[0].rfind("console HOST ERROR: a call on channel 0 was undone", 0), 0u);
  EXPECT_EQ(board.events.lines[1], client ? std::string("reply 0 reject") : std::string("out 0 ") + host::kNotSaved);
  EXPECT_EQ(host::queued_statuses(), 0u);
  EXPECT_EQ(stored_state(), before);
  EXPECT_EQ(channel_bytes(0), channel0);
  EXPECT_EQ(channel_bytes(1), channel1);
}

TEST_P(FaultTest, OwnChangeIsUndoneAndTheUserToldThenItGoesThrough) {
  HardeningHost board(4, {{17, "yes"}});
  board.prepare_own_change();

  expect_undone(
      board, GetParam().code, [] { host::send_line(0, "Y"); }, false);

  board.events.lines.clear();
  host::send_line(0, "Y");
  EXPECT_TRUE(board.events.saw("out 0 <57>\n<58>\n")) << testing::PrintToString(board.events.lines);
  EXPECT_TRUE(board.events.saw("inject 1 <53|Mover|Newname>"));
  EXPECT_TRUE(host::storage::read_account("Newname").has_value());
  EXPECT_EQ(host::storage::keys_of("Newname"), std::vector<std::string>{"RENAME"});
  EXPECT_TRUE(host::storage::read_record("galreg2.dat", "Newname").has_value());
  EXPECT_TRUE(host::storage::read_record("nuvlstdt.dat", "Newname").has_value());
  EXPECT_EQ(host::channels::at(0).account.credits, 90);
  // The job the undone call had started was replaced, not leaked.
  board.drain();
  host::send_line(0, "ok");
  board.drain();
  EXPECT_EQ(host::outstanding_blocks(), 0u);
  EXPECT_EQ(host::mail::open_requests(), 0);
  EXPECT_EQ(host::mail::messages_for("Newname").size(), 2u);
}

TEST_P(FaultTest, ForcedChangeOfAUserOnLineIsUndone) {
  HardeningHost board(4, {});
  board.add_account("Sysop", 0, {"RENAME", "SYSOP"});
  board.add_account("Victim", 0, {});
  board.log_on_in_module(0, "Sysop");
  ASSERT_EQ(host::logon(1, "Victim", "secret"), host::Logon::accepted);
  host::send_line(0, "O");
  host::send_line(0, "Victim");
  host::send_line(0, "Renamed");
  ASSERT_EQ(host::channels::at(0).record.substate, 7);

  expect_undone(
      board, GetParam().code, [] { host::send_line(0, "Y"); }, false);
  EXPECT_TRUE(host::channel_in_use(1));
}

TEST_P(FaultTest, ClientChangeIsUndoneAndTheRequestRejected) {
  HardeningHost board(4, {{17, "no"}});
  board.add_account("Client", 100, {"RENAME"});
  board.add_account("Other", 0, {});
  ASSERT_EQ(host::logon(0, "Client", "secret"), host::Logon::accepted);
  ASSERT_EQ(host::logon(1, "Other", "secret"), host::Logon::accepted);
  host::channels::at(0).record.flags |= CHANNEL_CLIENT;
  std::string body(60, '\0');  // no old handle: the client's own change
  body.replace(30, 7, "Renamed");

  expect_undone(
      board, GetParam().code, [&] { host::agent_write(0, "sau:change", body, nullptr); }, true);
}

// A start-up of the module (its files created in its first call) that
// cannot be saved is an error of load_module, told to no channel.
TEST_P(FaultTest, AModuleStartUpThatCannotBeSavedIsAnError) {
  const TempDirectory directory("vidirero-hardening");
  const std::filesystem::path& dir = directory.path();
  host::Settings settings;
  settings.data_dir = dir;
  settings.message_dir = VIDIRERO_MESSAGE_DIR;
  settings.probe = true;
  settings.synchronous = host::storage::Synchronous::off;
  settings.options = {{8, (dir / "nuvchg.log").string()}};
  RecordingEvents events;
  ASSERT_TRUE(host::open(settings, events).ok());
  fail_writes(GetParam().code);
  const host::Status loaded = host::load_module(VIDIRERO_MODULE_PATH);
  fail_writes(0);
  host::close();
  EXPECT_FALSE(loaded.ok());
  EXPECT_TRUE(events.saw("console HOST ERROR: a call of the board itself was undone"));
  EXPECT_FALSE(events.saw("out 0"));
}

// The module may hang up any channel (bbsdsc); when the call that asked for
// it is undone, the user stays on line, and a later hang-up still works.
TEST(StatementFault, AHangUpAskedForByAnUndoneCallIsUndoneToo) {
  HardeningHost board(4, {});
  board.add_account("Asker", 0, {});
  board.add_account("Target", 0, {});
  ASSERT_EQ(host::logon(0, "Asker", "secret"), host::Logon::accepted);
  ASSERT_EQ(host::logon(2, "Target", "secret"), host::Logon::accepted);
  const std::string target = channel_bytes(2);
  const host::CallOutcome undone = host::run_call(0, host::Caller::user, [] {
    bbsdsc(2);
    host::storage::note_failure("a statement failed");
    return 1;
  });
  EXPECT_FALSE(undone.saved);
  EXPECT_TRUE(host::channel_in_use(2));
  EXPECT_EQ(channel_bytes(2), target);
  EXPECT_FALSE(host::channels::at(2).hangup_pending);
  EXPECT_TRUE(host::run_call(0, host::Caller::user, [] {
                bbsdsc(2);
                return 1;
              }).saved);
  EXPECT_FALSE(host::channel_in_use(2));
}

// A call made for nobody (here an account deletion by the sysop) that is
// undone is reported on the console, never to the user on channel 0.
TEST_P(FaultTest, ACallForNobodyTellsNoChannel) {
  HardeningHost board(4, {});
  board.add_account("Sitting", 0, {});
  board.add_account("Deleted", 0, {"RENAME"});
  board.log_on_in_module(0, "Sitting");
  const std::string before = stored_state();
  board.events.lines.clear();
  fail_writes(GetParam().code);
  EXPECT_FALSE(host::delete_account("Deleted"));
  fail_writes(0);
  EXPECT_EQ(stored_state(), before);
  ASSERT_EQ(board.events.lines.size(), 1u) << testing::PrintToString(board.events.lines);
  EXPECT_EQ(board.events.lines[0].rfind("console HOST ERROR: a call of the board itself was undone", 0), 0u);
  EXPECT_TRUE(host::delete_account("Deleted"));
}

// A logon whose reading of the account fails is undone: not "no such
// account", but the channel left free and the caller told.
TEST(StatementFault, AnUndoneLogonLeavesTheChannelFree) {
  HardeningHost board(4, {});
  board.add_account("Caller", 0, {});
  board.events.lines.clear();
  fail_statement(host::storage::db(), "SELECT key, record FROM df_accounts WHERE key = ?1");
  EXPECT_EQ(host::logon(2, "Caller", "secret"), host::Logon::busy);
  EXPECT_TRUE(clear_statement_fault(host::storage::db()));
  EXPECT_FALSE(host::channel_in_use(2));
  EXPECT_TRUE(board.events.saw(std::string("out 2 ") + host::kNotSaved));
  EXPECT_EQ(host::logon(2, "Caller", "secret"), host::Logon::accepted);
}

// The uniqueness query fails at the confirming "Y" while another user holds
// the new handle: the module is told "not in use", yet nothing may come of
// it: no charge, no retirement, no keys moved, the other user's account as
// it was.  The unfaulted confirmation is then refused as the handle taken.
TEST(StatementFault, UniquenessQueryFailingAtTheConfirmationChangesNothing) {
  HardeningHost board(4, {{17, "no"}});
  board.add_account("Mover", 100, {"RENAME"});
  board.log_on_in_module(0, "Mover");
  host::send_line(0, "Y");
  host::send_line(0, "Newname");
  ASSERT_EQ(host::channels::at(0).record.substate, 4);
  board.add_account("Newname", 7, {"OWNKEY"});
  ASSERT_EQ(host::logon(1, "Newname", "secret"), host::Logon::accepted);

  const std::string before = stored_state();
  const std::string mover = channel_bytes(0), holder = channel_bytes(1);
  board.events.lines.clear();
  fail_statement(host::storage::db(), "SELECT 1 FROM df_accounts WHERE key = ?1");
  host::send_line(0, "Y");
  ASSERT_TRUE(clear_statement_fault(host::storage::db())) << "the uniqueness query was not run";

  EXPECT_EQ(stored_state(), before);
  EXPECT_EQ(channel_bytes(0), mover);
  EXPECT_EQ(channel_bytes(1), holder);
  EXPECT_EQ(host::channels::at(0).account.credits, 100);
  EXPECT_EQ(host::storage::keys_of("Mover"), std::vector<std::string>{"RENAME"});
  EXPECT_EQ(host::storage::keys_of("Newname"), std::vector<std::string>{"OWNKEY"});
  EXPECT_EQ(host::queued_statuses(), 0u);
  ASSERT_EQ(board.events.lines.size(), 2u) << testing::PrintToString(board.events.lines);
  EXPECT_EQ(board.events.lines[0].rfind("console HOST ERROR: a call on channel 0 was undone", 0), 0u);
  EXPECT_EQ(board.events.lines[1], std::string("out 0 ") + host::kNotSaved);

  board.events.lines.clear();
  host::send_line(0, "Y");
  EXPECT_FALSE(board.events.saw("console HOST ERROR"));
  EXPECT_FALSE(board.events.saw("console USER CHANGED OWN HANDLE"));
  EXPECT_EQ(stored_state(), before);
  EXPECT_EQ(host::channels::at(0).account.credits, 100);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace hardening
