// mailbase.cpp -- the message base: one row per message in the `messages`
// table (created by the database), found per recipient through the index on
// (recipient, id).
#include "host/mail/mailbase.h"

#include <ctime>

#include "host/storage/query.h"

namespace host::mail {
namespace {

using storage::Query;
using storage::Sql;

// Leaves both limits unchecked, so a copy stored through add_message is not refused by a full
// mailbox.
const Sql kAddMessage("INSERT INTO messages (recipient, sender, subject, body, sent) VALUES (?1, ?2, ?3, ?4, ?5)");
// The message is stored only while the mailbox holds fewer than ?6 (zero:
// no limit) and the sender has left fewer than ?7 in it since ?8.
const Sql kAddMessageWithin(
    "INSERT INTO messages (recipient, sender, subject, body, sent) SELECT ?1, ?2, ?3, ?4, ?5"
    " WHERE (?6 = 0 OR (SELECT count(*) FROM messages WHERE recipient = ?1) < ?6)"
    " AND (?7 = 0 OR (SELECT count(*) FROM messages"
    " WHERE recipient = ?1 AND sender = ?2 COLLATE NOCASE AND sent > ?8) < ?7)");
// NOCASE makes "Bob" and "BOB" share one daily allowance. This condition has to stay the same as
// the one in kAddMessageWithin, since room_for uses it to explain that statement's refusals.
const Sql kCountFromSince(
    "SELECT count(*) FROM messages WHERE recipient = ?1 AND sender = ?2 COLLATE NOCASE AND sent > ?3");
const Sql kMessagesFor(
    "SELECT id, recipient, sender, subject, body, sent FROM messages WHERE recipient = ?1 ORDER BY id");
// The lower bound is exclusive and the upper inclusive, so a walk passes the last id it got. With
// ids 3, 7 and 9, after 3 and up to 8 gives 7, and after 7 gives none.
const Sql kNextMessageFor(
    "SELECT id, recipient, sender, subject, body, sent"
    " FROM messages WHERE recipient = ?1 AND id > ?2 AND id <= ?3 ORDER BY id LIMIT 1");
const Sql kMessageById("SELECT id, recipient, sender, subject, body, sent FROM messages WHERE id = ?1");
const Sql kLastMessageId("SELECT max(id) FROM messages");
const Sql kCountMessagesFor("SELECT count(*) FROM messages WHERE recipient = ?1");
const Sql kCountMessages("SELECT count(*) FROM messages");
const Sql kMoveMessages("UPDATE messages SET recipient = ?2 WHERE recipient = ?1");
const Sql kDeleteMessagesFor("DELETE FROM messages WHERE recipient = ?1");

// Reads by position: the id, recipient, sender, subject, body, sent order of the SELECT lists must
// match the field order of Message.
Message message_of(const Query& row) {
  return Message{row.column_integer(0), row.column_text(1), row.column_text(2),
                 row.column_text(3),    row.column_text(4), row.column_integer(5)};
}

}  // namespace

Status add_message(std::string_view to, std::string_view from, std::string_view subject, std::string_view text,
                   std::optional<int64_t> sent) {
  Query add(kAddMessage);
  // A given date of 0 is kept as 0 (unknown); only an absent one becomes the current time.
  return add.text(1, to)
      .text(2, from)
      .text(3, subject)
      .blob(4, text.data(), text.size())
      .integer(5, sent.value_or(static_cast<int64_t>(std::time(nullptr))))
      .execute();
}

namespace {

// The window test is strict: at time 100000 it starts at 13600, so a message sent at 13600 no
// longer counts and one sent at 13601 does.
constexpr int64_t kDay = 24 * 60 * 60;

int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

// The answer holds only for the moment of asking, as nothing is reserved; add_message_within
// repeats the test while inserting. A mailbox that is full is reported as such even when the
// sender's limit is reached too.
Delivery room_for(std::string_view to, std::string_view from, MailboxLimits limits) {
  if (limits.messages > 0 && count_messages_for(to) >= limits.messages) return Delivery::mailbox_full;
  if (limits.per_sender_per_day > 0) {
    Query count(kCountFromSince);
    count.text(1, to).text(2, from).integer(3, now_seconds() - kDay);
    if (count.step() == storage::Step::row && count.column_integer(0) >= limits.per_sender_per_day)
      return Delivery::sender_limit;
  }
  return Delivery::stored;
}

Status add_message_within(std::string_view to, std::string_view from, std::string_view subject, std::string_view text,
                          MailboxLimits limits, Delivery* delivery) {
  // One clock reading serves both the stored date and the start of the window.
  const int64_t now = now_seconds();
  Query add(kAddMessageWithin);
  Status s = add.text(1, to)
                 .text(2, from)
                 .text(3, subject)
                 .blob(4, text.data(), text.size())
                 .integer(5, now)
                 .integer(6, limits.messages)
                 .integer(7, limits.per_sender_per_day)
                 .integer(8, now - kDay)
                 .execute();
  // A refusal by a limit is not an error: it returns Ok and shows only in *delivery, which a
  // storage failure leaves unset.
  if (!s.ok()) return s;
  // No changed row means a limit refused the message, and room_for is asked which. If room has
  // appeared meanwhile it answers stored, which is turned into mailbox_full so that an unstored
  // message is not reported as stored.
  if (add.changes() == 1) {
    *delivery = Delivery::stored;
  } else {
    *delivery = room_for(to, from, limits) == Delivery::sender_limit ? Delivery::sender_limit : Delivery::mailbox_full;
  }
  return Status::Ok();
}

// Holds the whole mailbox, texts included, in memory; next_message_for fetches one message at a
// time.
std::vector<Message> messages_for(std::string_view handle) {
  Query list(kMessagesFor);
  list.text(1, handle);
  std::vector<Message> result;
  while (list.step() == storage::Step::row) result.push_back(message_of(list));
  return result;
}

bool next_message_for(std::string_view handle, int64_t after, Message* out, int64_t up_to) {
  Query next(kNextMessageFor);
  next.text(1, handle).integer(2, after).integer(3, up_to);
  if (next.step() != storage::Step::row) return false;
  // A null out makes this a plain test for existence.
  if (out != nullptr) *out = message_of(next);
  return true;
}

bool message_by_id(int64_t id, Message* out) {
  Query find(kMessageById);
  find.integer(1, id);
  if (find.step() != storage::Step::row) return false;
  if (out != nullptr) *out = message_of(find);
  return true;
}

int64_t last_message_id() {
  Query last(kLastMessageId);
  // Taken over all recipients, so it can bound a walk of any mailbox. max() yields a row even for
  // an empty table.
  return last.step() == storage::Step::row ? last.column_integer(0) : 0;
}

long long count_messages() {
  Query count(kCountMessages);
  return count.step() == storage::Step::row ? count.column_integer(0) : 0;
}

long long count_messages_for(std::string_view handle) {
  Query count(kCountMessagesFor);
  count.text(1, handle);
  return count.step() == storage::Step::row ? count.column_integer(0) : 0;
}

// Messages keep their ids, so a walk of the new mailbox already past id 8 does not find a moved
// message 5.
Status move_messages(std::string_view from, std::string_view to, long long* moved) {
  Query move(kMoveMessages);
  Status s = move.text(1, from).text(2, to).execute();
  if (s.ok()) *moved = move.changes();
  return s;
}

Status delete_messages_for(std::string_view handle, long long* deleted) {
  Query erase(kDeleteMessagesFor);
  Status s = erase.text(1, handle).execute();
  // The count is written only on success; after a failure the caller's variable keeps its old
  // value.
  if (s.ok()) *deleted = erase.changes();
  return s;
}

}  // namespace host::mail
