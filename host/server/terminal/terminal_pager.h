// terminal_pager.h -- INTERNAL. Paging long texts on a terminal: a text
// taller than the caller's window (the height NAWS reported) is shown a
// window at a time, each followed by "More? (Y/n/q) ".
//
// A text is given as parts (the messages of a mailbox, or one part).  At the
// prompt an empty line or Y shows the next page, N skips the rest of the
// part shown, and Q skips everything left; when nothing is left the pager
// calls its `done` action.  The pager does no I/O of its own: it writes
// through a TerminalIO and takes the caller's answers from its owner, who
// asks waiting() before handing a typed line to anything else.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host::server {

class TerminalIO;

class TerminalPager {
 public:
  explicit TerminalPager(TerminalIO& io) : io_(io) {}

  // Shows PARTS (each of LF-ended lines), pausing after every HEIGHT-1
  // lines (a height below 3 counts as 3); then calls DONE, which may show
  // a prompt.  Replaces whatever was being paged.
  void show(std::vector<std::string> parts, int height, std::function<void()> done);
  // Whether the pager waits for an answer to "More?".
  bool waiting() const { return waiting_; }
  // The caller's answer to "More?".  REQUIRES: waiting().
  void answer(std::string_view line);
  // Forgets what was left to show, without calling `done` (a hang-up).
  void clear();

 private:
  void next_page();
  void finish();

  TerminalIO& io_;
  std::deque<std::deque<std::string>> parts_;  // the lines left, part by part
  int page_lines_ = 23;
  std::function<void()> done_;
  bool waiting_ = false;
};

}  // namespace host::server
