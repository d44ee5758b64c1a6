// engine_call_test.cpp -- the host call's own contracts: its events are held
// as records and passed on in order, a notice injected to many channels
// reaches each of them whole, a call started inside another stops the program, a status
// queued is seen until delivered and not when its call was undone; and the
// logon of a user on line already.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/engine/call.h"
#include "host/engine/host.h"
#include "host/engine/withheld_events.h"
#include "host/services/passwords.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"
#include "tests/support/temp_directory.h"

namespace {

using host::Event;

// What a sink was given of an event, its texts copied.
struct Seen {
  Event::Kind kind = Event::Kind::out;
  int channel = 0;
  int code = 0;
  std::string caption;
  std::string text;
  bool operator==(const Seen&) const = default;
  friend void PrintTo(const Seen& seen, std::ostream* out) {
    *out << "kind " << static_cast<int>(seen.kind) << " channel " << seen.channel << " code " << seen.code << " "
         << seen.caption << "|" << seen.text;
  }
};

// Keeps each event.
class Recording : public host::EventSink {
 public:
  std::vector<Seen> events;

  void take(const Event& event) override {
    events.push_back({event.kind, event.channel, event.code, std::string(event.caption), std::string(event.text)});
  }
};

TEST(WithheldEvents, PassesEveryEventOnInOrderWithItsTexts) {
  host::WithheldEvents withheld;
  std::string buffer = "first";
  withheld.take({.kind = Event::Kind::out, .channel = 1, .text = buffer});
  buffer = "reused";  // the host's own buffer changes after the event
  withheld.take({.kind = Event::Kind::console, .caption = "CAPTION", .text = buffer});
  withheld.take({.kind = Event::Kind::status, .channel = 2, .code = 241});
  EXPECT_FALSE(withheld.answered());
  withheld.take(
      {.kind = Event::Kind::answer, .channel = 3, .code = 1, .answer = host::Answer::write_text, .text = "done"});
  EXPECT_TRUE(withheld.answered());
  Recording sink;
  withheld.release_to(sink);
  const std::vector<Seen> expected = {{.kind = Event::Kind::out, .channel = 1, .text = "first"},
                                      {.kind = Event::Kind::console, .caption = "CAPTION", .text = "reused"},
                                      {.kind = Event::Kind::status, .channel = 2, .code = 241},
                                      {.kind = Event::Kind::answer, .channel = 3, .code = 1, .text = "done"}};
  EXPECT_EQ(sink.events, expected);
  EXPECT_FALSE(withheld.answered());
  Recording again;
  withheld.release_to(again);
  EXPECT_TRUE(again.events.empty());
}

// The same notice to channel after channel (an announcement), with another
// text of the same length between, each formatted anew into a buffer the
// host then reuses: every channel is told its own notice whole, in its
// place, however the held texts are shared.
TEST(WithheldEvents, ANoticeInjectedToChannelAfterChannelReachesEachWhole) {
  host::WithheldEvents withheld;
  std::vector<Seen> expected;
  for (int channel = 0; channel < 4; ++channel) {
    std::string notice = "Alice is now Alicia.";
    withheld.take({.kind = Event::Kind::inject, .channel = channel, .text = notice});
    notice.assign("overwritten");
    expected.push_back({.kind = Event::Kind::inject, .channel = channel, .text = "Alice is now Alicia."});
    if (channel == 1) {
      withheld.take({.kind = Event::Kind::inject, .channel = 9, .text = "Bobby is now Robert."});
      expected.push_back({.kind = Event::Kind::inject, .channel = 9, .text = "Bobby is now Robert."});
    }
  }
  Recording sink;
  withheld.release_to(sink);
  EXPECT_EQ(sink.events, expected);
}

TEST(WithheldEvents, DroppedEventsAreNeverPassedOn) {
  host::WithheldEvents withheld;
  withheld.take({.kind = Event::Kind::out, .channel = 1, .text = "undone"});
  withheld.drop();
  Recording sink;
  withheld.release_to(sink);
  EXPECT_TRUE(sink.events.empty());
}

// A host without the module in a temporary directory of its own.
class BareHost : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Settings settings;
    settings.data_dir = directory_.path();
    settings.message_dir = VIDIRERO_MESSAGE_DIR;
    settings.synchronous = host::Synchronous::off;
    ASSERT_TRUE(host::open(settings, events_).ok());
  }
  void TearDown() override { host::close(); }

 private:
  TempDirectory directory_{"host-call"};
  host::DiscardedEvents events_;
};

using HostCallDeathTest = BareHost;

TEST_F(HostCallDeathTest, ACallStartedInsideAnotherStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto nested = [] {
    host::run_call(0, host::Caller::nobody, [] {
      host::run_call(0, host::Caller::nobody, [] { return 1; });
      return 1;
    });
  };
  EXPECT_DEATH(nested(), "a host call was started inside another host call");
  EXPECT_TRUE(host::run_call(0, host::Caller::nobody, [] { return 1; }).saved);  // this process is unharmed
}

using QueuedStatus = BareHost;

// btuinq sees a status from the call that queued it until its delivery,
// and never one queued in a call that was undone.
TEST_F(QueuedStatus, IsSeenUntilDeliveredAndNotWhenItsCallWasUndone) {
  ASSERT_TRUE(host::run_call(0, host::Caller::nobody, [] {
                btuinj(2, 240);
                EXPECT_EQ(btuinq(2, 240), 1);
                EXPECT_EQ(btuinq(2, 241), 0);
                EXPECT_EQ(btuinq(1, 240), 0);
                return 1;
              }).saved);
  EXPECT_EQ(btuinq(2, 240), 1);
  ASSERT_TRUE(host::deliver_next_status());
  EXPECT_EQ(btuinq(2, 240), 0);

  EXPECT_FALSE(host::run_call(0, host::Caller::nobody, [] {
                 btuinj(2, 240);
                 host::storage::note_failure("a statement that failed");
                 return 1;
               }).saved);
  EXPECT_EQ(btuinq(2, 240), 0);
  EXPECT_EQ(btuinq(-1, 240), 0);
  EXPECT_EQ(btuinq(MAX_CHANNELS, 240), 0);
}

using OnLineLogon = BareHost;

// A logon as a user on line already is decided before any channel is
// taken: a password that matched his stored hash tells that he is on line,
// one that did not is a refused logon, and a user not on line may log on.
TEST_F(OnLineLogon, IsDecidedByThePasswordBeforeAnyChannelIsTaken) {
  usracc ann{};
  std::strcpy(ann.handle, "Ann");
  std::strcpy(ann.class_name, "DEFAULT");
  ASSERT_TRUE(host::hash_password("right", &ann, host::HashCost::least).ok());
  ASSERT_TRUE(host::storage::write_account(ann).ok());
  EXPECT_EQ(host::on_line_outcome("Ann", true), std::nullopt);
  ASSERT_EQ(host::logon(1, "Ann", "right"), host::Logon::accepted);
  const struct {
    const char* handle;
    bool password_matches;
    std::optional<host::Logon> outcome;
  } cases[] = {
      {"Ann", true, host::Logon::on_line},
      {"ANN", true, host::Logon::on_line},
      {"Ann", false, host::Logon::denied},
      {"Bob", true, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::on_line_outcome(c.handle, c.password_matches), c.outcome) << c.handle << " " << c.password_matches;
  EXPECT_FALSE(host::channel_in_use(0));
  host::logoff(1);
  EXPECT_EQ(host::on_line_outcome("Ann", true), std::nullopt);
}

}  // namespace
