// web_session.cpp -- a web visitor's state, the visitor table, and the
// random ids and constant-time comparison behind cookies and tokens.
#include "host/server/web/web_session.h"

#include <sys/random.h>

#include <algorithm>

namespace host::server::web {

void WebSession::show(std::string_view text) {
  // A full queue drops its oldest notice, so a page that does not collect them costs bounded
  // memory and still gets the latest 64.
  if (notices_.size() == kMaxNotices) notices_.pop_front();
  notices_.emplace_back(text);
}

// Only raises a flag: channel_ keeps its number until forget_channel(), so the visitor table still
// counts this visitor as logged on until then.
void WebSession::hang_up() { channel_lost_ = true; }

// A client channel is never re-logged by the host; should it happen the
// visitor must log on again, as after a hang-up.
void WebSession::relogged() { channel_lost_ = true; }

// One answer is kept at a time, so a later one replaces an answer that was not yet taken. The
// payload is copied because the view may not outlive the call.
void WebSession::answer(Answer kind, int code, std::string_view payload) {
  answer_ = AgentAnswer{kind, code, std::string(payload)};
}

// The table is keyed by id, so this should be reached through SessionTable::renew(), which moves
// the entry as well. Channel, notices and last_used_ are left alone.
void WebSession::renew(std::string id, std::string token) {
  id_ = std::move(id);
  token_ = std::move(token);
  began_ = Clock::now();
}

// Clears both flags so that the loss or pending close of an earlier channel is not applied to the
// new one.
void WebSession::hold(int channel) {
  channel_ = channel;
  channel_lost_ = false;
  closing_ = false;
}

void WebSession::forget_channel() {
  channel_ = -1;
  channel_lost_ = false;
  closing_ = false;
}

std::optional<AgentAnswer> WebSession::take_answer() {
  std::optional<AgentAnswer> taken = std::move(answer_);
  // Moving from an optional leaves it engaged, so without the reset the next call would return an
  // emptied answer instead of none.
  answer_.reset();
  return taken;
}

std::vector<std::string> WebSession::take_notices() {
  std::vector<std::string> taken(notices_.begin(), notices_.end());
  notices_.clear();
  return taken;
}

// The result has two digits per byte, so 16 bytes give 32 characters. Callers must check for an
// empty result, which signals failure.
std::string random_hex(size_t length) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string bytes(length, '\0');
  size_t filled = 0;
  while (filled < length) {
    // getrandom may deliver fewer bytes than asked for, so the loop continues where the last call
    // stopped.
    ssize_t n = getrandom(bytes.data() + filled, length - filled, 0);
    if (n <= 0) return {};
    filled += static_cast<size_t>(n);
  }
  std::string out;
  for (char c : bytes) {
    // A char may be negative, which would make the shift yield an index outside the table. For the
    // byte 0xaf the indices are 10 and 15, giving "af".
    unsigned char u = static_cast<unsigned char>(c);
    out += hex[u >> 4];
    out += hex[u & 15];
  }
  return out;
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Differences are gathered over the full length rather than returned at the first one, so the
  // time taken does not tell how many leading bytes matched.
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

namespace {
constexpr size_t kSecretBytes = 16;  // 128 bits
}  // namespace

bool SessionTable::make_room(const std::string& address) {
  std::map<std::string_view, size_t> anonymous;  // by address
  for (const auto& [id, session] : by_id_) {
    // A negative channel marks an anonymous visitor. The keys are views of the sessions' own
    // address strings, which is sound because nothing is erased until the counts are no longer
    // needed.
    if (session->channel() < 0) ++anonymous[session->address()];
  }
  std::string_view crowded = address;
  // The lookup also adds a zero entry when the address is new. At or over its share, the address
  // must give up one of its own visitors even if the table has room.
  if (anonymous[address] < per_address_) {
    if (by_id_.size() < kMaxVisitors) return true;
    for (const auto& [from, count] : anonymous) {
      // Only a strictly larger count takes over, so a tie leaves the choice unchanged. With the
      // newcomer's address at 1 and others at 3 and 5, the one with 5 loses a visitor.
      if (count > anonymous[crowded]) crowded = from;
    }
  }
  auto oldest = by_id_.end();
  for (auto it = by_id_.begin(); it != by_id_.end(); ++it) {
    const WebSession& session = *it->second;
    if (session.channel() >= 0 || session.address() != crowded) continue;
    if (oldest == by_id_.end() || session.last_used() < oldest->second->last_used()) oldest = it;
  }
  // No anonymous visitor could be pushed out. If logged-on visitors fill the table, the newcomer
  // is turned away.
  if (oldest == by_id_.end()) return by_id_.size() < kMaxVisitors;
  by_id_.erase(oldest);
  return true;
}

std::shared_ptr<WebSession> SessionTable::create(const std::string& address) {
  if (!make_room(address)) return nullptr;
  std::string id = random_hex(kSecretBytes);
  std::string token = random_hex(kSecretBytes);
  if (id.empty() || token.empty() || by_id_.contains(id)) return nullptr;
  auto session = std::make_shared<WebSession>(id, token, address);
  by_id_.emplace(id, session);
  return session;
}

std::shared_ptr<WebSession> SessionTable::find(std::string_view id) const {
  // The map's std::less<> lets a string_view be looked up directly, without building a string.
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

bool SessionTable::renew(const std::shared_ptr<WebSession>& session) {
  std::string id = random_hex(kSecretBytes);
  std::string token = random_hex(kSecretBytes);
  // Both values are made and checked before anything changes, so on failure the session stays
  // reachable under its old id.
  if (id.empty() || token.empty() || by_id_.contains(id)) return false;
  // Must come before session->renew(), which overwrites the id this entry is filed under. The old
  // cookie finds nothing from here on.
  by_id_.erase(session->id());
  session->renew(id, token);
  by_id_.emplace(id, session);
  return true;
}

void SessionTable::remove(const std::shared_ptr<WebSession>& session) { by_id_.erase(session->id()); }

std::vector<std::shared_ptr<WebSession>> SessionTable::take_expired(Clock::time_point now) {
  std::vector<std::shared_ptr<WebSession>> expired;
  std::erase_if(by_id_, [&](const auto& entry) {
    const bool too_old = lifetime_.count() > 0 && now - entry.second->began() > lifetime_;
    // A visitor idle for exactly 30 minutes stays. The lifetime is measured from began(), which
    // activity does not move, so a busy session ends too unless the lifetime is zero.
    if (now - entry.second->last_used() <= kIdleLimit && !too_old) return false;
    // The returned pointer keeps the session alive after its entry is erased, so the caller can
    // still read which channel it held.
    expired.push_back(entry.second);
    return true;
  });
  return expired;
}

}  // namespace host::server::web
