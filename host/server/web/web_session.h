// web_session.h -- INTERNAL. One visitor of the web page, and the table of
// visitors keyed by the id in their cookie.
//
// A visitor is first anonymous (he holds an id and an anti-forgery token so
// that even his log-on carries the token); a log-on gives him a fresh id and
// token and one channel of the board, which he holds until he logs off, his
// session expires, or the host frees the channel.  While he holds it the
// board sends the channel's events here: texts shown to the channel become
// notices for the page, and the module's answer to a client request is kept
// for the request that asked.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/server/board/board.h"

namespace host::server::web {

using Clock = std::chrono::steady_clock;

constexpr auto kIdleLimit = std::chrono::minutes(30);
constexpr size_t kMaxNotices = 64;
constexpr size_t kMaxVisitors = 1024;

// The module's answer to one client request.
struct AgentAnswer {
  Answer kind = Answer::reject;
  int code = 0;
  std::string payload;
};

class WebSession : public Session {
 public:
  // A visitor from ADDRESS (his IP address) known by ID and TOKEN.
  WebSession(std::string id, std::string token, std::string address)
      : id_(std::move(id)), token_(std::move(token)), address_(std::move(address)) {}

  // Session: events of the channel held.
  void show(std::string_view text) override;
  void hang_up() override;
  void relogged() override;
  void answer(Answer kind, int code, std::string_view payload) override;

  const std::string& id() const { return id_; }
  const std::string& token() const { return token_; }
  const std::string& address() const { return address_; }
  void renew(std::string id, std::string token);

  // The channel held, or -1.  Set by log-on and cleared by release.
  int channel() const { return channel_; }
  void hold(int channel);
  // Returns whether the host freed the channel held (hang-up, bye, re-log).
  bool channel_lost() const { return channel_lost_; }
  void forget_channel();

  // Forgets the last answer; take_answer() returns the one given since.
  void await_answer() { answer_.reset(); }
  std::optional<AgentAnswer> take_answer();
  std::vector<std::string> take_notices();

  // After his own handle was changed the user is disconnected, once the
  // work the change started on his channel (mail forwarding) is done.
  bool closing() const { return closing_; }
  void close_after_work() { closing_ = true; }

  void touch() { last_used_ = Clock::now(); }
  Clock::time_point last_used() const { return last_used_; }
  // When the session began: its creation, or its last renewal (log-on,
  // log-off), whatever it did since.
  Clock::time_point began() const { return began_; }

 private:
  std::string id_;
  std::string token_;
  std::string address_;
  int channel_ = -1;
  bool channel_lost_ = false;
  bool closing_ = false;
  std::optional<AgentAnswer> answer_;
  std::deque<std::string> notices_;
  Clock::time_point last_used_ = Clock::now();
  Clock::time_point began_ = last_used_;
};

// Returns LENGTH random bytes from the kernel's generator as hex, or empty
// when it cannot be read.
std::string random_hex(size_t length);
// Compares A and B in time that depends on their lengths only.
bool same_secret(std::string_view a, std::string_view b);

// The visitors, at most kMaxVisitors.  A visitor who holds a channel
// (logged on) is never pushed out by new ones; among the others (anonymous:
// waiting to log on) each address keeps at most its own share, so a flood of
// new visitors from one address only pushes out that address's own.
class SessionTable {
 public:
  // PER_ADDRESS: the most anonymous visitors one address may hold;
  // LIFETIME: how long a session lasts however busy (zero: for ever).
  SessionTable(size_t per_address, std::chrono::milliseconds lifetime)
      : per_address_(per_address), lifetime_(lifetime) {}
  // A new anonymous visitor from ADDRESS, or null when no random id could be
  // made or every visitor is logged on.  When ADDRESS holds its share of
  // anonymous visitors already, its oldest one makes room; when the table is
  // full, the oldest anonymous visitor of the address holding the most.
  std::shared_ptr<WebSession> create(const std::string& address);
  // The visitor with cookie id ID, or null.
  std::shared_ptr<WebSession> find(std::string_view id) const;
  // Gives SESSION a fresh id and token (at log-on and log-off).  Returns
  // false when no random id could be made.
  bool renew(const std::shared_ptr<WebSession>& session);
  void remove(const std::shared_ptr<WebSession>& session);
  template <typename Visit>
  void for_each(Visit visit) {
    for (auto& entry : by_id_) visit(*entry.second);
  }
  // Removes and returns the visitors idle longer than kIdleLimit at NOW,
  // and those whose session began longer than its lifetime ago.
  std::vector<std::shared_ptr<WebSession>> take_expired(Clock::time_point now);

 private:
  // Makes room for a new anonymous visitor from ADDRESS (see create()).
  // Returns false when there is none to push out and the table is full.
  bool make_room(const std::string& address);

  size_t per_address_;
  std::chrono::milliseconds lifetime_;
  std::map<std::string, std::shared_ptr<WebSession>, std::less<>> by_id_;
};

}  // namespace host::server::web
