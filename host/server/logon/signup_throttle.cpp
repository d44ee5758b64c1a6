// signup_throttle.cpp -- the sliding window of each address's sign-ups (see
// signup_throttle.h).
#include "host/server/logon/signup_throttle.h"

#include <algorithm>

namespace host::server {

// Keeps for each address the times of its admitted sign-ups, oldest first, and drops those a full
// window old before counting. A refused try adds no time, so trying again does not lengthen the
// wait.
std::chrono::milliseconds SignupThrottle::admit(std::string_view address, Clock::time_point now) {
  if (per_window_ <= 0) return std::chrono::milliseconds(0);
  auto it = tried_.find(address);
  if (it == tried_.end()) {
    if (tried_.size() >= kAddresses) {
      // back() needs a non-empty deque: each call that gets past the limit leaves at least one
      // time in it.
      std::erase_if(tried_, [&](const auto& entry) { return now - entry.second.back() >= window_; });
      if (tried_.size() >= kAddresses) {
        tried_.erase(std::ranges::min_element(tried_, {}, [](const auto& entry) { return entry.second.back(); }));
      }
    }
    it = tried_.emplace(std::string(address), std::deque<Clock::time_point>{}).first;
  }
  std::deque<Clock::time_point>& times = it->second;
  while (!times.empty() && now - times.front() >= window_) times.pop_front();
  if (static_cast<int>(times.size()) >= per_window_) {
    // Rounded up, so a refusal never returns the zero that means admitted.
    return std::chrono::ceil<std::chrono::milliseconds>(times.front() + window_ - now);
  }
  times.push_back(now);
  return std::chrono::milliseconds(0);
}

}  // namespace host::server
