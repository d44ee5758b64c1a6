// maillib.cpp -- the mail library stand-in: txtlen, inigmerq ... clsgmerq of
// host_services.h, over the message base of mailbase.cpp.
//
// Design notes.
//   A request is a row of the database (mail_requests.h): its mailbox, how
//   far the walk got, the handle its copies go to, the copy in progress.
//   The request context (MAIL_CONTEXT_SIZE bytes, the caller's memory) holds
//   only a magic, the row's id and its token, read and written with memcpy
//   so that no alignment or aliasing is assumed of the caller's buffer.
//   Every call loads the row and writes it back inside the host call that
//   made it, so a call that is undone leaves the request as it was.  A
//   context without the open magic, or whose row is gone (closed, or undone
//   with its call), answers -1 (or does nothing) and touches nothing.
//
//   Life of a request:
//     zeroed --inigmerq--> open --inictx--> open with a mailbox
//       --nextmsg/copymsg...--> --clsgmerq--> closed (clsgmerq again: nothing)
//   inictx fixes the mailbox: the account's handle at that moment and the
//   highest message id then stored; and, when the same call inserted an
//   account under another handle (the own change's copy), that handle as
//   the recipient, so a request cut short before its first copy still
//   knows where its mail goes.  nextmsg walks that handle's messages in
//   id order, strictly after the last one it returned and never past that
//   highest id, so copies made during the walk (even to the same handle) are
//   not found again and the walk always ends.
//
//   Each message is copied once: a copy records the message's id, and a
//   copymsg for a message of the mailbox at or below the last id copied
//   answers as copied without storing it again.
//
//   A call whose storage failed is undone as a whole, but the caller's own
//   memory is not: a caller that heard "none left" or "copy failed" from an
//   undone call would not ask again.  So nextmsg and copymsg answer 0 ("not
//   yet") whenever the call's transaction has failed, and the caller asks
//   again when the undone call is retried.  The context remembers that a
//   copy was begun (copy_begun); a copymsg that finds the context copying
//   but the row not (the copy's first call was undone) carries on with the
//   copy and answers 2, as the caller expects of a copy that took time.
//
//   clsgmerq removes the request -- except while the module is being shut
//   down (set_keep_unfinished): a request whose walk has not ended is then
//   kept, and finish_interrupted_requests() completes it at the next start,
//   as it completes a request left open by a crash.
//
//   Forwardings chain (mail_requests.h): a copy stored for a handle whose
//   own mail a later request walks raises that walk's bound to the copy, and
//   a walk that has run out answers 0 ("not yet") rather than ending while
//   an earlier request still copies to its mailbox, so mail never stays at
//   a handle that was changed again while its mail was still coming in.
//
//   An installed pacing (mail_pacing.h) is asked before nextmsg searches and
//   before copymsg takes up and stores a copy; it may answer "not yet" (0)
//   or fail the copy (-1, nothing stored, any copy in progress dropped).  A
//   copy answers 1 when stored at its first call, 2 after any "not yet".
//   A copy takes the message named by the header's id from the base (so its
//   whole text survives) and stores it for the handle in the header's
//   recipient field; a header whose id names no message is copied from the
//   buffers instead.  The id and recipient are taken at the copy's first call.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "host/api/host_services.h"
#include "host/mail/mail_pacing.h"
#include "host/mail/mail_requests.h"
#include "host/mail/mailbase.h"
#include "host/storage/database.h"
#include "host/storage/datafiles.h"

namespace host::mail {
namespace {

constexpr uint32_t kOpenMagic = 0x4d41494c;    // "MAIL"
constexpr uint32_t kClosedMagic = 0x434c5344;  // "CLSD"
constexpr int kTextLength = 8192;
constexpr size_t kSubjectSize = 236;

// What the caller's context holds.
struct ContextState {
  uint32_t magic;
  uint32_t copy_begun;  // 1 from a copy's first call until it answers
  int64_t id;           // the request's row
  int64_t token;        // ... and the token it was opened with
};
static_assert(std::is_trivially_copyable_v<ContextState>);
static_assert(sizeof(ContextState) <= MAIL_CONTEXT_SIZE);

// The message header buffer's layout.
struct MailHeader {
  int64_t id;
  char sender[HANDLE_SIZE];
  char subject[kSubjectSize];
  char recipient[HANDLE_SIZE];  // the field the caller rewrites
  char original_recipient[HANDLE_SIZE];
  char reserved[MAIL_HEADER_SIZE - 8 - 3 * HANDLE_SIZE - kSubjectSize];
};
static_assert(std::is_trivially_copyable_v<MailHeader>);
static_assert(sizeof(MailHeader) == MAIL_HEADER_SIZE);
static_assert(offsetof(MailHeader, recipient) == MAIL_RECIPIENT_AT);

MailPacing* pacing = nullptr;
bool keep_unfinished = false;

// What the pacing makes of the call at POINT on REQUEST.
PacingVerdict paced(PacingPoint point, const Request& request) {
  return pacing != nullptr ? pacing->at(point, request) : PacingVerdict::go_on;
}

// The state CONTEXT holds, and writing STATE into it (memcpy: no alignment
// or aliasing is assumed of the caller's buffer).
ContextState state_of(const void* context) {
  ContextState state;
  std::memcpy(&state, context, sizeof state);
  return state;
}
void set_state(void* context, const ContextState& state) { std::memcpy(context, &state, sizeof state); }

// Whether CONTEXT was opened by inigmerq and not closed since.
bool is_open(const void* context) {
  if (context == nullptr) return false;
  return state_of(context).magic == kOpenMagic;
}

// Loads the request of CONTEXT into *REQUEST; false when CONTEXT is not an
// open request or its request is gone.
bool load(const void* context, Request* request) {
  if (!is_open(context)) return false;
  const ContextState state = state_of(context);
  return find_request(state.id, state.token, request);
}

// The mail library's services answer the module in small integers or not
// at all, so a write that fails cannot be told to it: the failure fails the
// running host call instead (storage::note_failure), which is undone whole
// and reported by the engine.  False when WRITTEN failed.
bool fail_call_unless(const Status& written) {
  if (!written.ok()) host::storage::note_failure(written.message());
  return written.ok();
}

// Writes REQUEST back; false when it could not be stored, and the call then
// fails (fail_call_unless), so a caller with nothing to answer may drop it.
bool save(const Request& request) { return fail_call_unless(save_request(request)); }

// What nextmsg or copymsg answers when it could not do its work: 0 ("not
// yet", asked again when the undone call is retried) when the call's
// storage failed, otherwise -1.
int could_not() { return host::storage::transaction_failed() ? 0 : -1; }

// Sets the context's copy_begun mark to BEGUN.
void mark_copy(void* context, bool begun) {
  ContextState state = state_of(context);
  state.copy_begun = begun ? 1 : 0;
  set_state(context, state);
}

// Whether the context says a copy was begun.
bool copy_was_begun(const void* context) { return state_of(context).copy_begun != 0; }

// Answers RESULT for copymsg on CONTEXT: a copy that ends (1, 2 or -1)
// clears the context's copy_begun mark; "not yet" (0) keeps it.
int copy_answer(void* context, int result) {
  if (result != 0) mark_copy(context, false);
  return result;
}

// Copies TEXT into the fixed field FIELD of SIZE bytes, cut to fit, NUL-ended.
void put_field(char* field, size_t size, std::string_view text) {
  size_t length = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, size - length);
}

std::string_view field_text(const char* field, size_t size) { return std::string_view(field, strnlen(field, size)); }

void fill_header(void* header, const Message& message) {
  MailHeader h{};
  h.id = message.id;
  put_field(h.sender, sizeof h.sender, message.from);
  put_field(h.subject, sizeof h.subject, message.subject);
  put_field(h.recipient, sizeof h.recipient, message.to);
  put_field(h.original_recipient, sizeof h.original_recipient, message.to);
  std::memcpy(header, &h, sizeof h);
}

// Stores the copy that REQUEST has in progress; false when nothing could be
// stored.
bool store_copy(const Request& request, const MailHeader& header, const char* text) {
  if (request.copy_recipient.empty()) return false;
  Message original;
  if (message_by_id(request.copy_id, &original))
    return add_message(request.copy_recipient, original.from, original.subject, original.text, original.sent).ok();
  return add_message(request.copy_recipient, field_text(header.sender, sizeof header.sender),
                     field_text(header.subject, sizeof header.subject),
                     text != nullptr ? field_text(text, kTextLength) : std::string_view())
      .ok();
}

// Stores the copy that REQUEST has in progress, as store_copy, and lets
// every later request on its recipient's mail walk it too.
bool store_copy_passed_on(const Request& request, const MailHeader& header, const char* text) {
  return store_copy(request, header, text) &&
         extend_later_requests(request.copy_recipient, request.id, last_message_id()).ok();
}

// Where the mail of MAILBOX goes when a request for it is set up: the
// account an own change inserted in this call under the new handle, before
// it started the forwarding; "" when the call inserted none.  Known from
// the start, a forwarding that a crash cuts short before its first copy is
// still finished at the next start.
std::string new_handle_of(const std::string& mailbox) {
  const std::string& inserted = host::storage::account_inserted_in_transaction();
  if (inserted.empty() || sameas(inserted.c_str(), mailbox.c_str()) != 0) return "";
  return inserted;
}

// Whether message ID of REQUEST's mailbox was copied already.
bool copied_before(const Request& request, int64_t id) {
  Message message;
  return request.has_mailbox && id > 0 && id <= request.copied_id && message_by_id(id, &message) &&
         sameas(message.to.c_str(), request.mailbox.c_str()) != 0;
}

}  // namespace

void install_pacing(MailPacing* replacement) { pacing = replacement; }

int open_requests() { return count_open_requests(); }

void set_keep_unfinished(bool on) { keep_unfinished = on; }

}  // namespace host::mail

using host::mail::ContextState;
using host::mail::Request;

extern "C" {

int txtlen(void) { return host::mail::kTextLength; }

void inigmerq(void* context) {
  if (context == nullptr) return;
  Request request;
  if (host::mail::load(context, &request)) host::mail::fail_call_unless(host::mail::remove_request(request.id));
  ContextState state{};
  if (host::mail::fail_call_unless(host::mail::create_request(&request))) {
    state.magic = host::mail::kOpenMagic;
    state.id = request.id;
    state.token = request.token;
  }
  host::mail::set_state(context, state);
}

void inictx(void* context, struct usracc* account, int /*a*/, int /*b*/, int /*c*/, int /*d*/) {
  Request request;
  if (!host::mail::load(context, &request)) return;
  request.has_mailbox = account != nullptr;
  request.mailbox = account != nullptr ? std::string(host::mail::field_text(account->handle, HANDLE_SIZE)) : "";
  request.last_id = 0;
  request.copied_id = 0;
  request.walk_ended = false;
  request.up_to = host::mail::last_message_id();
  request.recipient = host::mail::new_handle_of(request.mailbox);
  request.search_zeros_given = 0;
  request.copying = false;
  request.copy_zeros_given = 0;
  host::mail::save(request);
}

int nextmsg(void* context, void* header, char* text) {
  Request request;
  if (header == nullptr || text == nullptr || !host::mail::load(context, &request)) return host::mail::could_not();
  if (host::mail::paced(host::mail::PacingPoint::search, request) == host::mail::PacingVerdict::not_yet) {
    ++request.search_zeros_given;
    return host::mail::save(request) ? 0 : host::mail::could_not();
  }
  request.search_zeros_given = 0;
  host::mail::Message message;
  bool found =
      request.has_mailbox && host::mail::next_message_for(request.mailbox, request.last_id, &message, request.up_to);
  if (!found && host::mail::fed_by_earlier_request(request)) return 0;
  if (found) {
    request.last_id = message.id;
    host::mail::fill_header(header, message);
    host::mail::put_field(text, host::mail::kTextLength, message.text);
  } else {
    request.walk_ended = true;
  }
  if (!host::mail::save(request)) return host::mail::could_not();
  if (!found) return host::mail::could_not();
  return 1;
}

int valadr(void* context, struct usracc* /*account*/, char* /*recipient*/, int /*unused*/) {
  Request request;
  return host::mail::load(context, &request) ? 1 : -1;
}

int valatt(void* context, struct usracc* account, char* recipient, int unused) {
  return valadr(context, account, recipient, unused);
}

int valpri(void* context, struct usracc* account, char* recipient, int unused) {
  return valadr(context, account, recipient, unused);
}

int copymsg(void* context, void* header, char* text) {
  if (header == nullptr || !host::mail::is_open(context)) return -1;
  // From its first call until it answers 1, 2 or -1 the caller holds a copy
  // in progress; a copy whose earlier calls were undone goes on from there.
  const bool begun_before = host::mail::copy_was_begun(context);
  host::mail::mark_copy(context, true);
  Request request;
  if (!host::mail::load(context, &request)) return host::mail::copy_answer(context, host::mail::could_not());
  host::mail::MailHeader h;
  std::memcpy(&h, header, sizeof h);
  if (host::mail::paced(host::mail::PacingPoint::copy_start, request) == host::mail::PacingVerdict::fail) {
    request.copying = false;
    request.copy_zeros_given = 0;
    host::mail::save(request);
    return host::mail::copy_answer(context, -1);
  }
  const bool resumed = begun_before && !request.copying;
  if (!request.copying) {
    request.copying = true;
    request.copy_zeros_given = 0;
    request.copy_id = h.id;
    request.copy_recipient = host::mail::field_text(h.recipient, sizeof h.recipient);
  }
  if (host::mail::paced(host::mail::PacingPoint::copy, request) == host::mail::PacingVerdict::not_yet) {
    ++request.copy_zeros_given;
    return host::mail::save(request) ? 0 : host::mail::could_not();
  }
  const bool continued = resumed || request.copy_zeros_given > 0;
  bool stored =
      host::mail::copied_before(request, request.copy_id) || host::mail::store_copy_passed_on(request, h, text);
  if (stored) {
    request.recipient = request.copy_recipient;
    request.copied_id = std::max(request.copied_id, request.copy_id);
  }
  request.copying = false;
  request.copy_zeros_given = 0;
  if (!host::mail::save(request) || !stored) return host::mail::copy_answer(context, host::mail::could_not());
  return host::mail::copy_answer(context, continued ? 2 : 1);
}

void clsgmerq(void* context) {
  Request request;
  if (!host::mail::load(context, &request)) return;
  if (host::mail::keep_unfinished && request.has_mailbox && !request.walk_ended) {
    request.kept = true;
    host::mail::save(request);
  } else {
    host::mail::fail_call_unless(host::mail::remove_request(request.id));
  }
  ContextState state = host::mail::state_of(context);
  state.magic = host::mail::kClosedMagic;
  host::mail::set_state(context, state);
}

}  // extern "C"
