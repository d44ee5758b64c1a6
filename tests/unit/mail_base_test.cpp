// mail_base_test.cpp -- the message base: order and bounds of the walk.
#include "host/mail/mailbase.h"
#include "storage_temp_database.h"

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
  add_message("Bob", "X", "first", "");
  int64_t bound = last_message_id();
  add_message("Bob", "X", "later", "");
  Message m;
  ASSERT_TRUE(next_message_for("Bob", 0, &m, bound));
  EXPECT_EQ(m.subject, "first");
  EXPECT_FALSE(next_message_for("Bob", m.id, &m, bound));
  EXPECT_TRUE(next_message_for("Bob", m.id, &m));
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

}  // namespace
