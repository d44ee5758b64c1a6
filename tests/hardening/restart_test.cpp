// restart_test.cpp -- a mail forwarding cut short by a shutdown is finished
// when the host opens the same data directory again: every message of the
// mailbox is then at the new handle, once, and no request is left.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/engine/host.h"
#include "host/mail/mailbase.h"
#include "host/services/passwords.h"
#include "host/storage/accounts.h"
#include "tests/hardening/hardening_host.h"
#include "tests/support/temp_directory.h"

namespace hardening {
namespace {

// One data directory is opened three times: the first run starts a handle change and stops partway
// through the copying, the second must complete it, and the third must find nothing left to
// finish. The runs share the same settings and event recorder, so only what is stored in the
// directory carries the work from one to the next.
constexpr int kMessages = 20;

host::Settings settings_in(const std::filesystem::path& dir) {
  host::Settings settings;
  settings.data_dir = dir;
  settings.message_dir = VIDIRERO_MESSAGE_DIR;
  settings.nterms = 4;
  settings.probe = true;
  // With synchronous off SQLite does not wait for the disk, which is enough here because the
  // process itself lives on through each close and reopen.
  settings.synchronous = host::storage::Synchronous::off;
  settings.options = {{2, "RENAME"}, {6, "0"}, {10, "0"}, {11, "0"}, {17, "yes"}, {8, (dir / "nuvchg.log").string()}};
  return settings;
}

TEST(Restart, ForwardingCutShortByAShutdownIsFinishedAtTheNextStart) {
  const TempDirectory directory("vidirero-restart");
  const std::filesystem::path& dir = directory.path();
  RecordingEvents events;
  ASSERT_TRUE(host::open(settings_in(dir), events).ok());
  ASSERT_TRUE(host::load_module(VIDIRERO_MODULE_PATH).ok());
  usracc anna{};
  std::strcpy(anna.handle, "Anna");
  std::strcpy(anna.class_name, "DEFAULT");
  ASSERT_TRUE(host::hash_password("secret", &anna, host::HashCost::least).ok());
  ASSERT_TRUE(host::storage::write_account(anna).ok());
  ASSERT_TRUE(host::storage::give_keys("Anna", {"RENAME"}).ok());
  for (int m = 0; m < kMessages; ++m)
    ASSERT_TRUE(host::mail::add_message("Anna", "Zoe", "note " + std::to_string(m), "text").ok());

  ASSERT_EQ(host::logon(0, "Anna", "secret"), host::Logon::accepted);
  host::enter_module(0);
  for (const char* line : {"Y", "Annie", "Y"}) host::send_line(0, line);
  // Delivers 20 / 2 = 10 statuses and leaves the rest queued. The two assertions on the copy count
  // then prove that the cut fell between the first copy and the last.
  for (int step = 0; step < kMessages / 2; ++step) ASSERT_TRUE(host::deliver_next_status());
  const size_t copied_before_shutdown = host::mail::messages_for("Annie").size();
  ASSERT_GT(copied_before_shutdown, 0u);
  ASSERT_LT(copied_before_shutdown, static_cast<size_t>(kMessages));
  host::leave_now(0);
  host::shutdown_module();
  host::close();

  // The module is not loaded again and no status is delivered after this, so the missing copies
  // can only come from open itself.
  ASSERT_TRUE(host::open(settings_in(dir), events).ok());
  ASSERT_EQ(host::forwarding_finished_at_open().size(), 1u);
  EXPECT_EQ(host::forwarding_finished_at_open()[0].recipient, "Annie");
  std::vector<host::mail::Message> copies = host::mail::messages_for("Annie");
  ASSERT_EQ(copies.size(), static_cast<size_t>(kMessages));
  // Comparing by position also shows that the copies made after the restart follow the earlier
  // ones in order.
  for (int m = 0; m < kMessages; ++m) EXPECT_EQ(copies[m].subject, "note " + std::to_string(m));
  EXPECT_EQ(host::mail::open_requests(), 0);
  host::close();
  ASSERT_TRUE(host::open(settings_in(dir), events).ok());  // finished once
  EXPECT_TRUE(host::forwarding_finished_at_open().empty());
  EXPECT_EQ(host::mail::messages_for("Annie").size(), static_cast<size_t>(kMessages));
  host::close();
}

}  // namespace
}  // namespace hardening
