// mail_library_test.cpp -- the mail library stand-in: answers of nextmsg and
// copymsg under each stub setting, the header, context checks, and the
// request kept in the database: undone with its call, copying each message
// once, finished at the next start when a shutdown or a crash cut it short.
#include <array>
#include <cstring>
#include <string>

#include "host/api/host_services.h"
#include "host/mail/mail_requests.h"
#include "host/mail/mailbase.h"
#include "host/scenario/mail_stub.h"
#include "host/storage/database.h"
#include "tests/support/temp_database.h"

namespace {

using namespace host::mail;

usracc account_named(const char* handle) {
  usracc account{};
  std::strncpy(account.handle, handle, sizeof account.handle - 1);
  return account;
}

class MailLibrary : public TempDatabase {
 protected:
  void SetUp() override {
    TempDatabase::SetUp();
    scenario::set_mail_stub({});
    text_.resize(static_cast<size_t>(txtlen()));
  }
  void TearDown() override {
    clsgmerq(context_.data());
    scenario::set_mail_stub({});
    TempDatabase::TearDown();
  }
  // Opens a request for HANDLE's mail in CONTEXT (null: the fixture's).
  void open_for(const char* handle, char* context = nullptr) {
    usracc account = account_named(handle);
    inigmerq(context != nullptr ? context : context_.data());
    inictx(context != nullptr ? context : context_.data(), &account, 1, 0, 0, 0);
  }
  // Forwards the mailbox the way the module does, to NEW_HANDLE, and returns
  // every answer: "n<r>" for nextmsg, "c<r>" for copymsg.  CONTEXT (null:
  // the fixture's) is the request; a walk that answers 0 five times in a
  // row is left there (it waits for another request).
  std::string forward_to(const char* new_handle, char* context = nullptr) {
    if (context == nullptr) context = context_.data();
    std::string answers;
    int waits = 0;
    for (int calls = 0; calls < 100; ++calls) {
      int r = nextmsg(context, header_.data(), text_.data());
      answers += " n" + std::to_string(r);
      waits = r == 0 ? waits + 1 : 0;
      if (waits == 5) break;
      if (r == 0) continue;
      if (r != 1) break;
      std::strcpy(header_.data() + MAIL_RECIPIENT_AT, new_handle);
      int c;
      do {
        c = copymsg(context, header_.data(), text_.data());
        answers += " c" + std::to_string(c);
      } while (c == 0);
      if (c != 1 && c != 2) break;
    }
    return answers.substr(1);
  }

  // One forwarding step without stub delays: the next message and its copy
  // to NEW_HANDLE; the answers as forward_to gives them.
  std::string forward_step(const char* new_handle) {
    int r = nextmsg(context_.data(), header_.data(), text_.data());
    if (r != 1) return "n" + std::to_string(r);
    std::strcpy(header_.data() + MAIL_RECIPIENT_AT, new_handle);
    return "n1 c" + std::to_string(copymsg(context_.data(), header_.data(), text_.data()));
  }

  std::array<char, MAIL_CONTEXT_SIZE> context_{};
  std::array<char, MAIL_HEADER_SIZE> header_{};
  std::string text_;
};

TEST_F(MailLibrary, AnswersFollowTheStubSettings) {
  const struct {
    scenario::MailStub stub;
    const char* answers;
    size_t copies;
  } cases[] = {
      {{0, 0, false}, "n1 c1 n1 c1 n-1", 2},
      {{2, 0, false}, "n0 n0 n1 c1 n0 n0 n1 c1 n0 n0 n-1", 2},
      {{0, 2, false}, "n1 c0 c0 c2 n1 c0 c0 c2 n-1", 2},
      {{1, 1, false}, "n0 n1 c0 c2 n0 n1 c0 c2 n0 n-1", 2},
      {{0, 0, true}, "n1 c-1", 0},
      {{0, 3, true}, "n1 c-1", 0},
  };
  ASSERT_TRUE(add_message("Bob", "Ann", "one", "first text").ok());
  ASSERT_TRUE(add_message("Carl", "Ann", "other", "").ok());
  ASSERT_TRUE(add_message("BOB", "Dan", "two", "second text").ok());
  int case_number = 0;
  for (const auto& c : cases) {
    std::string new_handle = "Robert" + std::to_string(++case_number);
    clsgmerq(context_.data());
    context_.fill(0);
    scenario::set_mail_stub(c.stub);
    open_for("Bob");
    SCOPED_TRACE(new_handle);
    EXPECT_EQ(forward_to(new_handle.c_str()), c.answers);
    std::vector<Message> copies = messages_for(new_handle);
    ASSERT_EQ(copies.size(), c.copies);
    if (c.copies == 2) {
      EXPECT_EQ(copies[0].from, "Ann");
      EXPECT_EQ(copies[0].text, "first text");
      EXPECT_EQ(copies[1].subject, "two");
    }
    EXPECT_EQ(messages_for("Bob").size(), 2u);  // originals untouched
  }
}

TEST_F(MailLibrary, HeaderAndTextCarryTheMessage) {
  ASSERT_TRUE(add_message("Bob", "Ann", "Greetings", "hello").ok());
  open_for("bob");
  ASSERT_EQ(nextmsg(context_.data(), header_.data(), text_.data()), 1);
  EXPECT_STREQ(header_.data() + MAIL_RECIPIENT_AT, "Bob");
  EXPECT_STREQ(text_.c_str(), "hello");
  EXPECT_NE(std::string(header_.data(), header_.size()).find("Greetings"), std::string::npos);
}

TEST_F(MailLibrary, LongTextsAreCutInTheBufferButCopiedWhole) {
  std::string text(20000, 'x');
  ASSERT_TRUE(add_message("Bob", "Ann", "long", text).ok());
  open_for("Bob");
  EXPECT_EQ(forward_to("Robert"), "n1 c1 n-1");
  EXPECT_EQ(std::strlen(text_.c_str()), static_cast<size_t>(txtlen() - 1));
  EXPECT_EQ(messages_for("Robert").at(0).text, text);
}

TEST_F(MailLibrary, CopiesToTheSameMailboxAreNotWalkedAgain) {
  ASSERT_TRUE(add_message("Bob", "Ann", "one", "").ok());
  ASSERT_TRUE(add_message("Bob", "Ann", "two", "").ok());
  open_for("Bob");
  EXPECT_EQ(forward_to("BOB"), "n1 c1 n1 c1 n-1");
  EXPECT_EQ(messages_for("Bob").size(), 4u);
}

TEST_F(MailLibrary, AnEmptyMailboxEndsAtOnce) {
  ASSERT_TRUE(add_message("Ann", "Bob", "not for Bob", "").ok());
  open_for("Bob");
  EXPECT_EQ(forward_to("Robert"), "n-1");
  EXPECT_EQ(nextmsg(context_.data(), header_.data(), text_.data()), -1);  // and stays ended
}

TEST_F(MailLibrary, RequestsAreCountedOnceAndClosedOnce) {
  int before = open_requests();
  open_for("Bob");
  inigmerq(context_.data());  // again on an open request: not counted twice
  EXPECT_EQ(open_requests(), before + 1);
  clsgmerq(context_.data());
  clsgmerq(context_.data());
  EXPECT_EQ(open_requests(), before);
}

TEST_F(MailLibrary, ClosedGarbageAndNullContextsAnswerMinusOne) {
  ASSERT_TRUE(add_message("Bob", "Ann", "one", "").ok());
  open_for("Bob");
  clsgmerq(context_.data());
  std::array<char, MAIL_CONTEXT_SIZE> garbage;
  garbage.fill('\xA5');
  usracc account = account_named("Bob");
  int before = open_requests();
  for (char* context : {context_.data(), garbage.data(), static_cast<char*>(nullptr)}) {
    inictx(context, &account, 1, 0, 0, 0);
    EXPECT_EQ(nextmsg(context, header_.data(), text_.data()), -1);
    EXPECT_EQ(valadr(context, &account, header_.data() + MAIL_RECIPIENT_AT, 0), -1);
    EXPECT_EQ(copymsg(context, header_.data(), text_.data()), -1);
    clsgmerq(context);
  }
  EXPECT_EQ(open_requests(), before);
  EXPECT_EQ(count_messages(), 1);
}

TEST_F(MailLibrary, AnUndoneCallPutsTheRequestBack) {
  ASSERT_TRUE(add_message("Bob", "Ann", "one", "").ok());
  ASSERT_TRUE(add_message("Bob", "Ann", "two", "").ok());
  open_for("Bob");
  ASSERT_TRUE(host::storage::begin().ok());
  EXPECT_EQ(forward_step("Robert"), "n1 c1");
  host::storage::rollback();
  EXPECT_TRUE(messages_for("Robert").empty());
  // The walk starts again where the undone call found it, not past it.
  EXPECT_EQ(forward_to("Robert"), "n1 c1 n1 c1 n-1");
  ASSERT_EQ(messages_for("Robert").size(), 2u);
  EXPECT_EQ(messages_for("Robert")[0].subject, "one");
}

TEST_F(MailLibrary, AMessageIsCopiedOnce) {
  ASSERT_TRUE(add_message("Bob", "Ann", "one", "").ok());
  open_for("Bob");
  ASSERT_EQ(nextmsg(context_.data(), header_.data(), text_.data()), 1);
  std::strcpy(header_.data() + MAIL_RECIPIENT_AT, "Robert");
  EXPECT_EQ(copymsg(context_.data(), header_.data(), text_.data()), 1);
  EXPECT_EQ(copymsg(context_.data(), header_.data(), text_.data()), 1);
  EXPECT_EQ(messages_for("Robert").size(), 1u);
}

TEST_F(MailLibrary, ForwardingCutShortIsFinishedAtTheNextStart) {
  const struct {
    const char* how;
    bool shut_down;  // closed while the module shuts down; else left open (a crash)
  } cases[] = {{"shutdown", true}, {"crash", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string old_handle = std::string("Old ") + c.how;
    const std::string new_handle = std::string("New ") + c.how;
    for (const char* subject : {"one", "two", "three"}) ASSERT_TRUE(add_message(old_handle, "Ann", subject, "").ok());
    context_.fill(0);
    open_for(old_handle.c_str());
    EXPECT_EQ(forward_step(new_handle.c_str()), "n1 c1");
    if (c.shut_down) {
      set_keep_unfinished(true);
      clsgmerq(context_.data());
      set_keep_unfinished(false);
      EXPECT_EQ(open_requests(), 0);
    }
    ASSERT_TRUE(add_message(old_handle, "Ann", "after the change", "").ok());  // not part of the forwarding
    std::vector<Finished> done;
    ASSERT_TRUE(finish_interrupted_requests(&done).ok());
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].recipient, new_handle);
    EXPECT_EQ(done[0].copied, 2);
    std::vector<Message> copies = messages_for(new_handle);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].subject, "one");
    EXPECT_EQ(copies[2].subject, "three");
    EXPECT_EQ(open_requests(), 0);
    done.clear();
    ASSERT_TRUE(finish_interrupted_requests(&done).ok());  // nothing is left to finish
    EXPECT_TRUE(done.empty());
  }
}

// A user changes Bob to Robert and, while that mail is still being copied,
// Robert to Rob: the second forwarding also takes what the first copies to
// Robert after it began, whether both run to their end or a stop or crash
// leaves both to the next start.
TEST_F(MailLibrary, ALaterForwardingTakesWhatAnEarlierOneDeliversAfterItBegan) {
  const struct {
    const char* how;
    bool run;  // both walks run to their end; else the next start finishes them
  } cases[] = {{"run", true}, {"restart", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string first = std::string("Bob ") + c.how, second = std::string("Robert ") + c.how,
                      third = std::string("Rob ") + c.how;
    for (const char* subject : {"one", "two", "three"}) ASSERT_TRUE(add_message(first, "Ann", subject, "").ok());
    std::array<char, MAIL_CONTEXT_SIZE> later{};
    context_.fill(0);
    open_for(first.c_str());
    EXPECT_EQ(forward_step(second.c_str()), "n1 c1");
    open_for(second.c_str(), later.data());
    EXPECT_EQ(forward_to(third.c_str(), later.data()), "n1 c1 n0 n0 n0 n0 n0");
    if (c.run) {
      EXPECT_EQ(forward_to(second.c_str()), "n1 c1 n1 c1 n-1");
      clsgmerq(context_.data());
      EXPECT_EQ(forward_to(third.c_str(), later.data()), "n1 c1 n1 c1 n-1");
      clsgmerq(later.data());
    } else {
      std::vector<Finished> done;
      ASSERT_TRUE(finish_interrupted_requests(&done).ok());
      ASSERT_EQ(done.size(), 2u);
      EXPECT_EQ(done[1].copied, 2);
    }
    EXPECT_EQ(messages_for(second).size(), 3u);
    EXPECT_EQ(messages_for(third).size(), 3u);
    EXPECT_EQ(open_requests(), 0);
  }
}

TEST_F(MailLibrary, ARequestClosedAfterItsWalkIsNotKept) {
  ASSERT_TRUE(add_message("Bob", "Ann", "one", "").ok());
  open_for("Bob");
  EXPECT_EQ(forward_to("Robert"), "n1 c1 n-1");
  set_keep_unfinished(true);
  clsgmerq(context_.data());
  set_keep_unfinished(false);
  std::vector<Finished> done;
  ASSERT_TRUE(finish_interrupted_requests(&done).ok());
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(messages_for("Robert").size(), 1u);
}

TEST_F(MailLibrary, AddressChecksAccept) {
  open_for("Bob");
  usracc account = account_named("Bob");
  char recipient[] = "Robert";
  EXPECT_EQ(valadr(context_.data(), &account, recipient, 0), 1);
  EXPECT_EQ(valatt(context_.data(), &account, recipient, 0), 1);
  EXPECT_EQ(valpri(context_.data(), &account, recipient, 0), 1);
}

}  // namespace
