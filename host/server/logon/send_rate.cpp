// send_rate.cpp -- the sliding hour of each user's sent messages (see
// send_rate.h).
#include "host/server/logon/send_rate.h"

#include <cctype>

namespace host::server {
namespace {

// Keeps each sender's send times in a deque, oldest first, under the lower-cased name; the queries
// read it through times_of(), which first drops times an hour old or more.
std::string key_of(std::string_view sender) {
  std::string key;
  for (char c : sender) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

std::deque<SendRate::Clock::time_point>& SendRate::times_of(std::string_view sender, Clock::time_point now) {
  std::deque<Clock::time_point>& times = sent_[key_of(sender)];
  while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
  return times;
}

int SendRate::sent_within_window(std::string_view sender, Clock::time_point now) {
  return static_cast<int>(times_of(sender, now).size());
}

std::chrono::milliseconds SendRate::until_next(std::string_view sender, Clock::time_point now) {
  const std::deque<Clock::time_point>& times = times_of(sender, now);
  if (times.empty()) return std::chrono::milliseconds(0);
  // If the oldest message went out 59 minutes ago, the wait is one minute.
  return std::chrono::ceil<std::chrono::milliseconds>(times.front() + kWindow - now);
}

void SendRate::sent(std::string_view sender, Clock::time_point now) {
  // Also removes the empty entries that times_of() creates when a sender is merely asked about;
  // without this the map would keep every name ever queried.
  std::erase_if(sent_,
                [now](const auto& entry) { return entry.second.empty() || now - entry.second.back() >= kWindow; });
  sent_[key_of(sender)].push_back(now);
}

}  // namespace host::server
