// dot_counter.cpp -- progress dots as a counter (see dot_counter.h).
#include "host/server/text/dot_counter.h"

namespace host::server {
namespace {

// The counter line is rewritten for every dot up to this count, then for
// every hundredth, so a long run costs the terminal little.
constexpr long long kEveryDotUpTo = 100;
constexpr long long kLaterStep = 100;

std::string counter_line(long long count) { return "\rMail forwarded: " + std::to_string(count); }

}  // namespace

std::string DotCounter::render(std::string_view text) {
  const bool dots_only = !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
  if (dots_only) {
    dots_ += static_cast<long long>(text.size());
    if (dots_ > kEveryDotUpTo && dots_ / kLaterStep == shown_ / kLaterStep) return "";
    shown_ = dots_;
    return counter_line(dots_);
  }
  std::string shown;
  if (dots_ != shown_) shown = counter_line(dots_);
  dots_ = shown_ = 0;
  return shown + std::string(text);
}

}  // namespace host::server
