// terminal_pager.cpp -- "More? (Y/n/q)" paging of long texts (see
// terminal_pager.h).
#include "host/server/terminal/terminal_pager.h"

#include <algorithm>

#include "host/base/requires.h"
#include "host/server/terminal/terminal_dialogue.h"

namespace host::server {
namespace {

// Cuts texts into lines, part by part, and writes them a window at a time, stopping for an answer
// while lines are left. show() fills parts_ and writes the first page. answer() drops what the
// caller does not want and goes on through next_page(), until parts_ is empty and finish() runs
// the stored action.
constexpr std::string_view kMore = "More? (Y/n/q) ";
constexpr int kLowestHeight = 3;

// TEXT cut into its lines, each keeping its LF (the last one may lack it).
std::deque<std::string> lines_of(const std::string& text) {
  std::deque<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t end = text.find('\n', begin);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(begin, next - begin));
    begin = next;
  }
  return lines;
}

}  // namespace

void TerminalPager::show(std::vector<std::string> parts, int height, std::function<void()> done) {
  parts_.clear();
  for (const std::string& part : parts) {
    std::deque<std::string> lines = lines_of(part);
    // Empty parts are left out, so parts_.front() has a line whenever next_page() reads it.
    if (!lines.empty()) parts_.push_back(std::move(lines));
  }
  // A height of 24 gives pages of 23 lines; a height of 1 counts as 3 and gives pages of 2.
  page_lines_ = std::max(height, kLowestHeight) - 1;  // the last line holds the prompt
  done_ = std::move(done);
  next_page();
}

void TerminalPager::answer(std::string_view line) {
  REQUIRES(waiting());
  waiting_ = false;
  const size_t first = line.find_first_not_of(' ');
  // The bit turns Y, N and Q into small letters. A blank line counts as y, and a letter other than
  // n or q also shows the next page.
  const char choice = first == std::string_view::npos ? 'y' : static_cast<char>(line[first] | 0x20);
  if (choice == 'q') {
    parts_.clear();
  } else if (choice == 'n' && !parts_.empty()) {
    parts_.pop_front();
  }
  next_page();
}

void TerminalPager::clear() {
  parts_.clear();
  done_ = nullptr;
  waiting_ = false;
}

void TerminalPager::next_page() {
  std::string page;
  for (int shown = 0; shown < page_lines_ && !parts_.empty();) {
    std::deque<std::string>& part = parts_.front();
    page += part.front();
    part.pop_front();
    ++shown;
    if (part.empty()) parts_.pop_front();
  }
  io_.write(page);
  if (parts_.empty()) return finish();
  waiting_ = true;
  io_.write(kMore);
}

void TerminalPager::finish() {
  // Moved out and cleared before the call, since the action may itself call show() and store a new
  // one.
  std::function<void()> done = std::move(done_);
  done_ = nullptr;
  if (done) done();
}

}  // namespace host::server
