// mailbase.h -- INTERNAL. The message base behind the mail library stand-in.
//
// Messages live in the host's database, one row each, indexed by recipient
// so that finding the next message of an account is one index step whatever
// the size of the base.  The mail library calls of host_services.h
// (inigmerq ... clsgmerq) walk it through a request context; the functions
// here are the host's own access (logon mail reading, seeding, the runner).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/status.h"

namespace host::mail {

struct Message {
  int64_t id = 0;
  std::string to;
  std::string from;
  std::string subject;
  std::string text;
  int64_t sent = 0;  // seconds since 1970 (UTC); 0: unknown (stored before messages were dated)
};

// Stores a message sent now; or, with SENT given, one that keeps that date
// (a copy of another).
Status add_message(std::string_view to, std::string_view from, std::string_view subject, std::string_view text,
                   std::optional<int64_t> sent = std::nullopt);
// How much mail one mailbox takes from the users who write to it (zero: no
// limit): messages it holds in all, and messages one sender may leave in it
// in a day (the last 24 hours).
struct MailboxLimits {
  int messages = 0;
  int per_sender_per_day = 0;
};
enum class Delivery { stored, mailbox_full, sender_limit };
// Whether a message from FROM would be taken into TO's mailbox now, under
// LIMITS: Delivery::stored when it would.
Delivery room_for(std::string_view to, std::string_view from, MailboxLimits limits);
// Stores a message sent now from FROM to TO, in the same statement that
// checks LIMITS (so that writers who began at once never fill a mailbox past
// them); *DELIVERY says whether it was stored or which limit refused it.
Status add_message_within(std::string_view to, std::string_view from, std::string_view subject, std::string_view text,
                          MailboxLimits limits, Delivery* delivery);
// Messages for HANDLE, oldest first.
std::vector<Message> messages_for(std::string_view handle);
// The first message for HANDLE with an id above AFTER and not above UP_TO,
// into *OUT; false when none.  One index step whatever the size of the base.
bool next_message_for(std::string_view handle, int64_t after, Message* out, int64_t up_to = INT64_MAX);
// The message with ID into *OUT; false when none.
bool message_by_id(int64_t id, Message* out);
// The highest id given so far (0 for an empty base).
int64_t last_message_id();
long long count_messages();
// Number of messages for HANDLE.
long long count_messages_for(std::string_view handle);
// Readdresses every message for FROM to TO; *MOVED: how many.
Status move_messages(std::string_view from, std::string_view to, long long* moved);
// Deletes every message for HANDLE; *DELETED: how many.
Status delete_messages_for(std::string_view handle, long long* deleted);

// Number of requests opened with inigmerq and not closed with clsgmerq.
int open_requests();
// While ON (the module's shutdown routine runs), clsgmerq keeps a request
// whose walk has not ended, for finish_interrupted_requests() at the next
// start (mail_requests.h), instead of removing it.
void set_keep_unfinished(bool on);

}  // namespace host::mail
