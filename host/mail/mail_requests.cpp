// mail_requests.cpp -- the `mail_requests` table (see mail_requests.h).
#include "host/mail/mail_requests.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "host/mail/mailbase.h"
#include "host/storage/database.h"
#include "host/storage/query.h"

namespace host::mail {
namespace {

using storage::Query;
using storage::Sql;

// Tokens are handed out by this run of the host and never rolled back, so a
// context whose request was undone never matches a later request that
// happens to get the same id.
int64_t last_token = 0;

// request_of() reads these by position, counting from 0 (copying is column 11), so a change of
// order here must be made there too.
constexpr const char* kColumns =
    "id, token, kept, has_mailbox, mailbox, recipient, last_id, copied_id, up_to, walk_ended,"
    " search_zeros_given, copying, copy_id, copy_recipient, copy_zeros_given";

const Sql kAllRequests(std::string("SELECT ") + kColumns + " FROM mail_requests ORDER BY id");
// The lower bound is exclusive and the upper inclusive: with copied_id 10 and up_to 14, messages
// 11 to 14 are copied. The sent time is carried over unchanged.
const Sql kCopyRest(
    "INSERT INTO messages (recipient, sender, subject, body, sent)"
    " SELECT ?1, sender, subject, body, sent FROM messages"
    " WHERE recipient = ?2 AND id > ?3 AND id <= ?4 ORDER BY id");
const Sql kCountRest("SELECT count(*) FROM messages WHERE recipient = ?1 AND id > ?2 AND id <= ?3");
// Only the token is given; the other columns take the table's defaults until save_request() fills
// them.
const Sql kCreateRequest("INSERT INTO mail_requests (token) VALUES (?1)");
// Both id and token must match, and a request marked kept is not found this way.
const Sql kFindRequest(std::string("SELECT ") + kColumns +
                       " FROM mail_requests WHERE id = ?1 AND token = ?2 AND kept = 0");
const Sql kSaveRequest(
    "UPDATE mail_requests SET kept = ?2, has_mailbox = ?3, mailbox = ?4, recipient = ?5, last_id = ?6,"
    " copied_id = ?7, up_to = ?8, walk_ended = ?9, search_zeros_given = ?10, copying = ?11,"
    " copy_id = ?12, copy_recipient = ?13, copy_zeros_given = ?14 WHERE id = ?1");
const Sql kRemoveRequest("DELETE FROM mail_requests WHERE id = ?1");
const Sql kCountOpenRequests("SELECT count(*) FROM mail_requests WHERE kept = 0");
// The last condition lets a bound only rise; a request already reaching further is left alone.
const Sql kExtendLater(
    "UPDATE mail_requests SET up_to = ?3 WHERE has_mailbox = 1 AND mailbox = ?1 AND id > ?2 AND up_to < ?3");
// Asks whether a request with a lower id forwards into this mailbox.
const Sql kFedByEarlier("SELECT 1 FROM mail_requests WHERE recipient = ?1 AND id < ?2 LIMIT 1");

Request request_of(const Query& row) {
  Request r;
  r.id = row.column_integer(0);
  r.token = row.column_integer(1);
  r.kept = row.column_integer(2) != 0;
  r.has_mailbox = row.column_integer(3) != 0;
  r.mailbox = row.column_text(4);
  r.recipient = row.column_text(5);
  r.last_id = row.column_integer(6);
  r.copied_id = row.column_integer(7);
  r.up_to = row.column_integer(8);
  r.walk_ended = row.column_integer(9) != 0;
  r.search_zeros_given = row.column_integer(10);
  r.copying = row.column_integer(11) != 0;
  r.copy_id = row.column_integer(12);
  r.copy_recipient = row.column_text(13);
  r.copy_zeros_given = row.column_integer(14);
  return r;
}

// Loads the whole table, lowest id first, so that finish_all() can delete rows while it works
// through the list.
std::vector<Request> all_requests() {
  Query list(kAllRequests);
  std::vector<Request> result;
  while (list.step() == storage::Step::row) result.push_back(request_of(list));
  return result;
}

// Copies the messages of R's mailbox above its copied_id and up to its
// up_to to its recipient, oldest first.  *COPIED: how many.
Status copy_rest(const Request& r, long long* copied) {
  Query copy(kCopyRest);
  Status s = copy.text(1, r.recipient).text(2, r.mailbox).integer(3, r.copied_id).integer(4, r.up_to).execute();
  // Set only on success; after a failed copy the caller's count keeps its old value.
  if (s.ok()) *copied = copy.changes();
  return s;
}

// Whether handles A and B are the same (ASCII case folded, as the tables'
// NOCASE collation compares them).
bool same_handle(std::string_view a, std::string_view b) {
  // Handles of different length compare unequal. The casts are needed because tolower() is
  // undefined for negative char values.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

long long count_rest(const Request& r) {
  // Uses the same bounds as copy_rest(), so it counts exactly the messages that a copy would have
  // taken.
  Query count(kCountRest);
  count.text(1, r.mailbox).integer(2, r.copied_id).integer(3, r.up_to);
  return count.step() == storage::Step::row ? count.column_integer(0) : 0;
}

// Raises the walk bound of the requests in LATER whose mailbox is MAILBOX
// to the highest message id now stored.
void extend_in_list(std::span<Request> later, std::string_view mailbox) {
  const int64_t last = last_message_id();
  // The list was read before the copies were made, so the new bound must be set in memory; an
  // update of the table would not reach it.
  for (Request& r : later) {
    if (r.has_mailbox && same_handle(r.mailbox, mailbox)) r.up_to = std::max(r.up_to, last);
  }
}

// Goes in id order because one request can feed a later one. If request 1 forwards A to B and
// request 2 B to C, the copies stored in B raise the up_to of request 2, and C receives them as
// well.
Status finish_all(std::vector<Finished>* done) {
  std::vector<Request> requests = all_requests();
  for (size_t n = 0; n < requests.size(); ++n) {
    const Request& r = requests[n];
    // A request that never got a mailbox has nothing to copy and is just removed.
    if (r.has_mailbox) {
      Finished f{r.mailbox, r.recipient, 0, 0};
      // Without a recipient there is nowhere to copy to: the messages stay in the mailbox and are
      // only counted as held.
      if (r.recipient.empty()) {
        f.held = count_rest(r);
      } else {
        Status s = copy_rest(r, &f.copied);
        if (!s.ok()) return s;
        if (f.copied > 0) extend_in_list(std::span(requests).subspan(n + 1), r.recipient);
      }
      // Requests with nothing left to copy or hold are not reported.
      if (f.copied > 0 || f.held > 0) done->push_back(f);
    }
    // Removed in the same transaction as its copies, so a later start cannot copy the same
    // messages again.
    Status s = remove_request(r.id);
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace

Status create_request(Request* request) {
  *request = Request{};
  // Raised before the insert, so a failed or undone creation uses its token up. The first token of
  // a run is 1.
  request->token = ++last_token;
  Query add(kCreateRequest);
  Status s = add.integer(1, request->token).execute();
  if (!s.ok()) return s;
  // SQLite reports the last insert on this connection, so no other insert may come between the
  // two.
  request->id = sqlite3_last_insert_rowid(storage::db());
  return Status::Ok();
}

bool find_request(int64_t id, int64_t token, Request* out) {
  Query find(kFindRequest);
  find.integer(1, id).integer(2, token);
  // OUT is left untouched when nothing matches.
  if (find.step() != storage::Step::row) return false;
  *out = request_of(find);
  return true;
}

// Writes every field but the token, which stays as create_request() stored it. The parameter
// numbers follow kSaveRequest, where the id is ?1 and the fields start at ?2.
Status save_request(const Request& r) {
  Query save(kSaveRequest);
  return save.integer(1, r.id)
      .integer(2, r.kept ? 1 : 0)
      .integer(3, r.has_mailbox ? 1 : 0)
      .text(4, r.mailbox)
      .text(5, r.recipient)
      .integer(6, r.last_id)
      .integer(7, r.copied_id)
      .integer(8, r.up_to)
      .integer(9, r.walk_ended ? 1 : 0)
      .integer(10, r.search_zeros_given)
      .integer(11, r.copying ? 1 : 0)
      .integer(12, r.copy_id)
      .text(13, r.copy_recipient)
      .integer(14, r.copy_zeros_given)
      .execute();
}

Status remove_request(int64_t id) {
  Query remove(kRemoveRequest);
  return remove.integer(1, id).execute();
}

int count_open_requests() {
  Query count(kCountOpenRequests);
  return count.step() == storage::Step::row ? static_cast<int>(count.column_integer(0)) : 0;
}

// Does for stored requests what extend_in_list() does for a loaded list: those with an id above
// AFTER_ID that read from MAILBOX have their bound raised to UP_TO.
Status extend_later_requests(std::string_view mailbox, int64_t after_id, int64_t up_to) {
  Query extend(kExtendLater);
  return extend.text(1, mailbox).integer(2, after_id).integer(3, up_to).execute();
}

bool fed_by_earlier_request(const Request& request) {
  Query fed(kFedByEarlier);
  fed.text(1, request.mailbox).integer(2, request.id);
  // A request without a mailbox is never fed, and the query is then not run.
  return request.has_mailbox && fed.step() == storage::Step::row;
}

Status finish_interrupted_requests(std::vector<Finished>* done) {
  // All requests are finished in one transaction, so a failure part-way leaves every one stored
  // for another try.
  Status s = storage::run_in_transaction([done] { return finish_all(done); });
  // The copies listed so far were rolled back, so none may be reported as done.
  if (!s.ok()) done->clear();
  return s;
}

}  // namespace host::mail
