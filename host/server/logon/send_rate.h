// send_rate.h -- INTERNAL. How many messages each user sent in the last
// hour, for the board's per-user send limit.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace host::server {

class SendRate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kWindow = std::chrono::hours(1);

  // Messages SENDER sent in the hour before NOW.
  int sent_within_window(std::string_view sender, Clock::time_point now);
  // How long from NOW until SENDER's oldest message in the window leaves it.
  std::chrono::milliseconds until_next(std::string_view sender, Clock::time_point now);
  // SENDER sent a message at NOW.
  void sent(std::string_view sender, Clock::time_point now);

 private:
  // SENDER's send times within the window at NOW (older ones dropped).
  std::deque<Clock::time_point>& times_of(std::string_view sender, Clock::time_point now);
  std::map<std::string, std::deque<Clock::time_point>, std::less<>> sent_;
};

}  // namespace host::server
