// mail_requests.h -- INTERNAL. The mail library's open requests, kept in
// the database.
//
// A request lives in a row of `mail_requests` from inigmerq to clsgmerq:
// whose mailbox it walks, how far the walk got, the handle its copies go to
// and the copy in progress.  Since the row is written inside the host call
// that moves the request on, a call that is undone puts the request back
// where it was, and a request that a crash or a shutdown cut short is still
// there at the next start, where finish_interrupted_requests() completes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/status.h"

namespace host::mail {

struct Request {
  int64_t id = 0;
  int64_t token = 0;               // matches the context that opened the request
  bool kept = false;               // closed at shutdown before its walk ended
  bool has_mailbox = false;        // inictx has named an account
  std::string mailbox;             // whose mail is walked
  std::string recipient;           // the handle the copies go to ("" until inictx or the first copy names it)
  int64_t last_id = 0;             // the last message nextmsg returned
  int64_t copied_id = 0;           // the last message copied
  int64_t up_to = 0;               // the highest message id when inictx ran
  bool walk_ended = false;         // nextmsg has answered -1
  int64_t search_zeros_given = 0;  // "not yet" answers since the last search
  bool copying = false;            // a copy is in progress: its message id ...
  int64_t copy_id = 0;
  std::string copy_recipient;    // ... and its recipient
  int64_t copy_zeros_given = 0;  // "not yet" answers for the copy in progress
};

// Stores a new open request with a fresh id and token into *REQUEST.
Status create_request(Request* request);
// The open request ID opened with TOKEN into *OUT; false when there is none
// (closed, never made, or undone with its call).
bool find_request(int64_t id, int64_t token, Request* out);
// Writes REQUEST back.
Status save_request(const Request& request);
// Removes the request ID.
Status remove_request(int64_t id);
// Requests open (not closed, nor kept at shutdown).
int count_open_requests();

// Chained forwardings.  A user may change his handle again (A to B, then B
// to C) while the mail of the first change is still being copied to B.  The
// later request walks B's mail only up to the highest id there was when it
// began; what the earlier one copies to B after that would stay at B, a
// retired handle.  So a copy stored for B raises the walk bound of every
// later request on B's mail to the copy's id, and a later request whose
// walk has run out does not end while an earlier request still copies to
// its mailbox.

// Raises to UP_TO the walk bound of every request opened after request
// AFTER_ID whose mailbox is MAILBOX.
Status extend_later_requests(std::string_view mailbox, int64_t after_id, int64_t up_to);
// Whether a request opened before REQUEST still copies to its mailbox.
bool fed_by_earlier_request(const Request& request);

// What finishing one interrupted request did.
struct Finished {
  std::string mailbox;
  std::string recipient;  // "" when no copy had named it: nothing could be moved
  long long copied = 0;   // messages copied now
  long long held = 0;     // messages left under the mailbox (recipient unknown)
};
// Completes every request left from an earlier run (open at a crash, or
// kept at shutdown), oldest first: the messages of its mailbox that it had
// not yet copied, up to its highest id, are copied to its recipient, each
// once; then the request is removed.  What one copies to the mailbox of a
// later one is copied on by that later one.  One transaction.  *DONE lists
// what was done.
Status finish_interrupted_requests(std::vector<Finished>* done);

}  // namespace host::mail
