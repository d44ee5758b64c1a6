// dot_counter.cpp -- progress dots as a counter (see dot_counter.h).
#include "host/server/text/dot_counter.h"

namespace host::server {
namespace {

// The counter line is rewritten for every message up to this count, then for
// every hundredth, so a long run costs the terminal little.
constexpr long long kEveryDotUpTo = 100;
constexpr long long kLaterStep = 100;

// The handle changer writes its dot as a step begins, before the step looks
// for (and copies) the next message, and the run's last step finds none:
// so the dots before the latest one are the steps done, one message each.
std::string counter_line(long long dots) { return "\rMail forwarded: " + std::to_string(dots - 1); }

}  // namespace

std::string DotCounter::render(std::string_view text) {
  const bool dots_only = !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
  if (dots_only) {
    dots_ += static_cast<long long>(text.size());
    if (dots_ > kEveryDotUpTo + 1 && (dots_ - 1) / kLaterStep == (shown_ - 1) / kLaterStep) return "";
    shown_ = dots_;
    return counter_line(dots_);
  }
  std::string shown;
  if (dots_ != shown_) shown = counter_line(dots_);
  dots_ = shown_ = 0;
  return shown + std::string(text);
}

}  // namespace host::server
