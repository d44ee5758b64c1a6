// maillib.cpp -- the mail library stand-in: txtlen, inigmerq ... clsgmerq of
// host_services.h, over the message base of mailbase.cpp.
//
// Design notes.
//   The request context (MAIL_CONTEXT_SIZE bytes, the caller's memory) holds
//   a RequestState, read and written with memcpy so that no alignment or
//   aliasing is assumed of the caller's buffer.  Its magic tells an open
//   request from a closed one or from garbage; every call on a context
//   without the open magic answers -1 (or does nothing) and touches nothing.
//
//   Life of a request:
//     zeroed --inigmerq--> open --inictx--> open with a mailbox
//       --nextmsg/copymsg...--> --clsgmerq--> closed (clsgmerq again: nothing)
//   inictx fixes the mailbox: the account's handle at that moment and the
//   highest message id then stored.  nextmsg walks that handle's messages in
//   id order, strictly after the last one it returned and never past that
//   highest id, so copies made during the walk (even to the same handle) are
//   not found again and the walk always ends.
//
//   Stub behaviour (set_stub, read at every call, so it applies to open
//   requests too):
//     nextmsg: answers 0 search_zeros times before each other answer
//              (1 with a message, -1 when none is left).
//     copymsg: copy_fails -> -1, nothing stored, any copy in progress dropped;
//              copy_zeros 0 -> copies at the first call and answers 1;
//              copy_zeros M -> answers 0 M times, then copies and answers 2.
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
#include "host/mail/mailbase.h"

namespace host::mail {
namespace {

constexpr uint32_t kOpenMagic = 0x4d41494c;    // "MAIL"
constexpr uint32_t kClosedMagic = 0x434c5344;  // "CLSD"
constexpr int kTextLength = 8192;
constexpr size_t kSubjectSize = 236;

struct RequestState {
  uint32_t magic;
  uint32_t has_mailbox;            // inictx has named an account
  int64_t last_id;                 // last message nextmsg returned
  int64_t up_to;                   // highest id when inictx ran
  int32_t search_zeros_given;      // zeros answered since the last real answer
  int32_t copy_zeros_given;        // zeros answered in the copy in progress
  int64_t copy_id;                 // the copy in progress: message id ...
  uint32_t copy_in_progress;
  char copy_recipient[HANDLE_SIZE];  // ... and its recipient
  char handle[HANDLE_SIZE];        // whose mail is walked
};
static_assert(std::is_trivially_copyable_v<RequestState>);
static_assert(sizeof(RequestState) <= MAIL_CONTEXT_SIZE);

// The message header buffer's layout.
struct MailHeader {
  int64_t id;
  char sender[HANDLE_SIZE];
  char subject[kSubjectSize];
  char recipient[HANDLE_SIZE];           // the field the caller rewrites
  char original_recipient[HANDLE_SIZE];
  char reserved[MAIL_HEADER_SIZE - 8 - 3 * HANDLE_SIZE - kSubjectSize];
};
static_assert(std::is_trivially_copyable_v<MailHeader>);
static_assert(sizeof(MailHeader) == MAIL_HEADER_SIZE);
static_assert(offsetof(MailHeader, recipient) == MAIL_RECIPIENT_AT);

Stub current_stub;
int requests_open = 0;

// Loads the state of CONTEXT into *STATE; false when CONTEXT is not an open
// request.
bool load(const void* context, RequestState* state) {
  if (context == nullptr) return false;
  std::memcpy(state, context, sizeof *state);
  return state->magic == kOpenMagic;
}

void save(void* context, const RequestState& state) { std::memcpy(context, &state, sizeof state); }

// Copies TEXT into the fixed field FIELD of SIZE bytes, cut to fit, NUL-ended.
void put_field(char* field, size_t size, std::string_view text) {
  size_t length = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, size - length);
}

std::string_view field_text(const char* field, size_t size) {
  return std::string_view(field, strnlen(field, size));
}

void fill_header(void* header, const Message& message) {
  MailHeader h{};
  h.id = message.id;
  put_field(h.sender, sizeof h.sender, message.from);
  put_field(h.subject, sizeof h.subject, message.subject);
  put_field(h.recipient, sizeof h.recipient, message.to);
  put_field(h.original_recipient, sizeof h.original_recipient, message.to);
  std::memcpy(header, &h, sizeof h);
}

// Stores the copy that STATE has in progress; false when nothing could be
// stored.
bool store_copy(const RequestState& state, const MailHeader& header, const char* text) {
  std::string_view recipient = field_text(state.copy_recipient, sizeof state.copy_recipient);
  if (recipient.empty()) return false;
  Message original;
  if (message_by_id(state.copy_id, &original))
    return add_message(recipient, original.from, original.subject, original.text).ok();
  return add_message(recipient, field_text(header.sender, sizeof header.sender),
                     field_text(header.subject, sizeof header.subject),
                     text != nullptr ? field_text(text, kTextLength) : std::string_view())
      .ok();
}

}  // namespace

void set_stub(const Stub& stub) { current_stub = stub; }

int open_requests() { return requests_open; }

}  // namespace host::mail

using host::mail::RequestState;

extern "C" {

int txtlen(void) { return host::mail::kTextLength; }

void inigmerq(void* context) {
  if (context == nullptr) return;
  RequestState state;
  if (!host::mail::load(context, &state)) ++host::mail::requests_open;
  state = RequestState{};
  state.magic = host::mail::kOpenMagic;
  host::mail::save(context, state);
}

void inictx(void* context, struct usracc* account, int /*a*/, int /*b*/, int /*c*/, int /*d*/) {
  RequestState state;
  if (!host::mail::load(context, &state)) return;
  state.has_mailbox = account != nullptr ? 1 : 0;
  host::mail::put_field(state.handle, sizeof state.handle,
                        account != nullptr ? host::mail::field_text(account->handle, HANDLE_SIZE)
                                           : std::string_view());
  state.last_id = 0;
  state.up_to = host::mail::last_message_id();
  state.search_zeros_given = 0;
  state.copy_in_progress = 0;
  state.copy_zeros_given = 0;
  host::mail::save(context, state);
}

int nextmsg(void* context, void* header, char* text) {
  RequestState state;
  if (!host::mail::load(context, &state) || header == nullptr || text == nullptr) return -1;
  if (state.search_zeros_given < host::mail::current_stub.search_zeros) {
    ++state.search_zeros_given;
    host::mail::save(context, state);
    return 0;
  }
  state.search_zeros_given = 0;
  host::mail::Message message;
  bool found = state.has_mailbox != 0 &&
               host::mail::next_message_for(host::mail::field_text(state.handle, sizeof state.handle),
                                            state.last_id, &message, state.up_to);
  if (found) {
    state.last_id = message.id;
    host::mail::fill_header(header, message);
    host::mail::put_field(text, host::mail::kTextLength, message.text);
  }
  host::mail::save(context, state);
  return found ? 1 : -1;
}

int valadr(void* context, struct usracc* /*account*/, char* /*recipient*/, int /*unused*/) {
  RequestState state;
  return host::mail::load(context, &state) ? 1 : -1;
}

int valatt(void* context, struct usracc* account, char* recipient, int unused) {
  return valadr(context, account, recipient, unused);
}

int valpri(void* context, struct usracc* account, char* recipient, int unused) {
  return valadr(context, account, recipient, unused);
}

int copymsg(void* context, void* header, char* text) {
  RequestState state;
  if (!host::mail::load(context, &state) || header == nullptr) return -1;
  host::mail::MailHeader h;
  std::memcpy(&h, header, sizeof h);
  if (host::mail::current_stub.copy_fails) {
    state.copy_in_progress = 0;
    state.copy_zeros_given = 0;
    host::mail::save(context, state);
    return -1;
  }
  if (state.copy_in_progress == 0) {
    state.copy_in_progress = 1;
    state.copy_zeros_given = 0;
    state.copy_id = h.id;
    host::mail::put_field(state.copy_recipient, sizeof state.copy_recipient,
                          host::mail::field_text(h.recipient, sizeof h.recipient));
  }
  if (state.copy_zeros_given < host::mail::current_stub.copy_zeros) {
    ++state.copy_zeros_given;
    host::mail::save(context, state);
    return 0;
  }
  bool continued = state.copy_zeros_given > 0;
  bool stored = host::mail::store_copy(state, h, text);
  state.copy_in_progress = 0;
  state.copy_zeros_given = 0;
  host::mail::save(context, state);
  if (!stored) return -1;
  return continued ? 2 : 1;
}

void clsgmerq(void* context) {
  RequestState state;
  if (!host::mail::load(context, &state)) return;
  state.magic = host::mail::kClosedMagic;
  --host::mail::requests_open;
  host::mail::save(context, state);
}

}  // extern "C"
