// board_console.cpp -- the sysop's commands on standard input (see
// board_console.h).
#include "host/server/board_console.h"

#include <unistd.h>

#include <iostream>
#include <memory>

#include "host/engine/host.h"
#include "host/server/board.h"
#include "host/storage/accounts.h"

namespace host::server {
namespace {

// Reads the sysop's commands a line at a time from standard input, on the board's own io context,
// and runs each before waiting for the next. start_console gives a duplicated descriptor to a
// shared ConsoleReader, read_next waits for a whole line and run_command picks the action.
// Listings and help go to standard output, while counts, purges and the shutdown request go
// through the board's audit.
constexpr std::string_view kHelp =
    "Console commands: who, accounts, purge (remove retired accounts), shutdown, help";

void who(Board& board) {
  int count = 0;
  for (int channel = 0; channel < nterms; ++channel) {
    if (!host::channel_in_use(channel)) continue;
    ++count;
    std::cout << "  channel " << channel << ": " << uacoff(channel)->handle
              << (usroff(channel)->flags & CHANNEL_CLIENT ? " (web client)" : "") << "\n";
  }
  board.audit("WHO", std::to_string(count) + " on line");
}

void accounts(Board& board) {
  const std::vector<std::string> handles = storage::account_handles();
  for (const std::string& handle : handles) {
    std::optional<usracc> a = storage::read_account(handle);
    if (!a) continue;
    // An account with both flags set is listed without the RETIRED mark.
    const bool retired = (a->flags & ACCOUNT_RETIRED) != 0 && (a->flags & ACCOUNT_ACTIVE) == 0;
    // strnlen bounds the read to the field, so a class name filling it without a closing zero is
    // not overrun.
    std::cout << "  " << a->handle << "  class=" << std::string(a->class_name, strnlen(a->class_name, CLASS_NAME_SIZE))
              << " credits=" << a->credits << " days=" << a->days_left << (retired ? "  RETIRED" : "")
              << (host::channel_of(handle) >= 0 ? "  on line" : "") << "\n";
  }
  board.audit("ACCOUNTS", std::to_string(handles.size()) + " accounts");
}

void run_command(Board& board, const std::string& command) {
  if (command.empty()) return;
  if (command == "who") {
    who(board);
  } else if (command == "accounts") {
    accounts(board);
  } else if (command == "purge") {
    const std::vector<std::string> removed = board.purge_retired();
    for (const std::string& handle : removed) board.audit("PURGE", "removed retired account '" + handle + "'");
    // The total is written even when nothing was removed.
    board.audit("PURGE", std::to_string(removed.size()) + " retired accounts removed");
  } else if (command == "shutdown") {
    board.audit("CONSOLE", "shutdown asked for");
    board.stop();
  } else if (command == "help") {
    std::cout << kHelp << std::endl;
  } else {
    std::cout << "Unknown command '" << command << "'. " << kHelp << std::endl;
  }
}

// The pending read's handler holds the shared pointer, so the reader lives while a read is
// outstanding and closes its descriptor after the last. The board is held by reference and must
// outlive it.
struct ConsoleReader {
  explicit ConsoleReader(Board& b) : board(b), input(b.io()) {}
  Board& board;
  asio::posix::stream_descriptor input;
  // A read may bring in more than one line; what follows the first newline waits here for the next
  // round.
  asio::streambuf buffer;
};

void read_next(const std::shared_ptr<ConsoleReader>& reader) {
  asio::async_read_until(reader->input, reader->buffer, '\n', [reader](error_code ec, size_t) {
    if (ec) return;  // end of input: the console stops, the board goes on
    std::istream in(&reader->buffer);
    std::string command;
    std::getline(in, command);
    while (!command.empty() && (command.back() == '\r' || command.back() == ' ')) command.pop_back();
    // On a blank line find_first_not_of gives npos, which substr would throw on; the min turns it
    // into the size, hence an empty command, which is ignored.
    run_command(reader->board, command.substr(std::min(command.find_first_not_of(' '), command.size())));
    read_next(reader);
  });
}

}  // namespace

void start_console(Board& board) {
  auto reader = std::make_shared<ConsoleReader>(board);
  error_code ec;
  // The descriptor object closes what it owns, so it gets a copy and standard input itself stays
  // open.
  const int fd = ::dup(STDIN_FILENO);
  if (fd < 0) return;
  reader->input.assign(fd, ec);
  // After a failed assign the reader does not own the copy, so it is closed by hand.
  if (ec) {
    ::close(fd);
    return;
  }
  std::cout << kHelp << std::endl;
  read_next(reader);
}

}  // namespace host::server
