// mail_base_test.cpp -- the message base: order and bounds of the walk,
// dates, and a database made before messages were dated.
#include "host/mail/mailbase.h"

#include <sqlite3.h>

#include <ctime>

#include "host/storage/database.h"
#include "tests/support/temp_database.h"
#include "tests/support/temp_directory.h"

namespace {

using namespace host::mail;

using MessageBase = TempDatabase;

TEST_F(MessageBase, NextMessageWalksOneRecipientInIdOrder) {
  for (const char* to : {"Bob", "Ann", "BOB", "Ann", "bob"}) ASSERT_TRUE(add_message(to, "X", to, "").ok());
  std::vector<std::string> walked;
  Message m;
  for (int64_t after = 0; next_message_for("Bob", after, &m); after = m.id) walked.push_back(m.subject);
  EXPECT_EQ(walked, (std::vector<std::string>{"Bob", "BOB", "bob"}));
  EXPECT_EQ(messages_for("ann").size(), 2u);
  EXPECT_FALSE(next_message_for("Nobody", 0, &m));
}

TEST_F(MessageBase, NextMessageStopsAtTheUpperBound) {
  ASSERT_TRUE(add_message("Bob", "X", "first", "").ok());
  int64_t bound = last_message_id();
  ASSERT_TRUE(add_message("Bob", "X", "later", "").ok());
  Message m;
  ASSERT_TRUE(next_message_for("Bob", 0, &m, bound));
  EXPECT_EQ(m.subject, "first");
  EXPECT_FALSE(next_message_for("Bob", m.id, &m, bound));
  EXPECT_TRUE(next_message_for("Bob", m.id, &m));
}

// The mailbox limits are checked by the statement that stores: a mailbox
// never holds more than its limit, a writer never leaves more than his
// share a day (in any case of his handle); a message of a day ago is no
// longer his day's.
TEST_F(MessageBase, StoringKeepsTheMailboxLimits) {
  const int64_t day_ago = static_cast<int64_t>(std::time(nullptr)) - 24 * 60 * 60 - 1;
  ASSERT_TRUE(add_message("Ann", "Cat", "old", "", day_ago).ok());
  struct Case {
    const char* from;
    MailboxLimits limits;
    Delivery expected;
  };
  const Case cases[] = {
      {"Cat", {4, 2}, Delivery::stored},       {"CAT", {4, 2}, Delivery::stored},
      {"cat", {4, 2}, Delivery::sender_limit}, {"Dan", {4, 2}, Delivery::stored},
      {"Eve", {4, 2}, Delivery::mailbox_full}, {"Eve", {0, 2}, Delivery::stored},
      {"Cat", {0, 0}, Delivery::stored},
  };
  for (const Case& c : cases) {
    const long long before = count_messages_for("Ann");
    EXPECT_EQ(room_for("Ann", c.from, c.limits), c.expected) << c.from;
    Delivery delivery = Delivery::stored;
    ASSERT_TRUE(add_message_within("ann", c.from, "s", "t", c.limits, &delivery).ok());
    EXPECT_EQ(delivery, c.expected) << c.from;
    EXPECT_EQ(count_messages_for("Ann"), before + (c.expected == Delivery::stored ? 1 : 0)) << c.from;
  }
}

TEST_F(MessageBase, KeepsTextsWholeIncludingZeroBytes) {
  std::string text("line\0more", 9);
  ASSERT_TRUE(add_message("Bob", "Ann", "s", text).ok());
  Message m;
  ASSERT_TRUE(message_by_id(last_message_id(), &m));
  EXPECT_EQ(m.text, text);
  EXPECT_EQ(m.from, "Ann");
  EXPECT_EQ(m.to, "Bob");
  EXPECT_EQ(count_messages(), 1);
}

TEST_F(MessageBase, MessagesAreDatedAndCopiesKeepTheirDate) {
  const int64_t before = std::time(nullptr);
  ASSERT_TRUE(add_message("Ann", "Bob", "Now", "").ok());
  ASSERT_TRUE(add_message("Cat", "Bob", "Copy", "", 86400).ok());
  const std::vector<Message> ann = messages_for("Ann");
  ASSERT_EQ(ann.size(), 1u);
  EXPECT_GE(ann[0].sent, before);
  EXPECT_LE(ann[0].sent, std::time(nullptr));
  EXPECT_EQ(messages_for("Cat").at(0).sent, 86400);
}

// A message base made before messages were dated opens, and its messages
// read as sent at an unknown time.
TEST(MessageBaseDates, OlderDatabaseGetsTheColumn) {
  const TempDirectory directory("mail-dates");
  const std::filesystem::path file = directory / "host.db";
  // A board's database as it was before: the messages without their column.
  ASSERT_TRUE(host::storage::open_database(file, host::storage::Synchronous::off).ok());
  host::storage::close_database();
  sqlite3* old = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &old), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(old,
                         "ALTER TABLE messages DROP COLUMN sent;"
                         "INSERT INTO messages (recipient, sender, subject, body) VALUES ('Ann', 'Bob', 'Old', '')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(old);
  sqlite3_close(old);
  host::Status opened = host::storage::open_database(file, host::storage::Synchronous::off);
  ASSERT_TRUE(opened.ok()) << opened.message();
  const std::vector<Message> ann = messages_for("Ann");
  ASSERT_EQ(ann.size(), 1u);
  EXPECT_EQ(ann[0].subject, "Old");
  EXPECT_EQ(ann[0].sent, 0);
  host::storage::close_database();
}

}  // namespace
