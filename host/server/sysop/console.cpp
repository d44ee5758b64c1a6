// console.cpp -- the sysop's commands on standard input (see
// console.h).
#include "host/server/sysop/console.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/engine/host.h"
#include "host/server/board/board.h"
#include "host/server/board/board_settings.h"
#include "host/server/board/held_mail.h"
#include "host/storage/accounts.h"

namespace host::server {
namespace {

constexpr std::string_view kHelp =
    "Console commands: who (every channel held), kick CH (hang up channel CH), lockouts (after failed logons),\n"
    "  unlock HANDLE or unlock ADDRESS (lift its lock-outs at once),\n"
    "  fingerprints (of the SSH host key and the HTTPS certificate, for callers to check),\n"
    "  accounts, purge (remove retired accounts; their handles stay reserved),\n"
    "  mail HANDLE (messages held for it), movemail OLD NEW (move them to the account NEW),\n"
    "  release HANDLE (free a reserved handle, deleting its held mail), shutdown [MINUTES], help.\n"
    "  Quote a handle with blanks: movemail \"Alice Paying\" \"Alice Cooper\"";

// Accounts a console job takes in one turn of the loop: the callers' lines
// waiting meanwhile are served between two pages.
constexpr size_t kAccountsPerTurn = 256;

// The console's state between commands: a release or a purge waiting for "yes".
struct ConsoleState {
  std::string release_asked;  // the handle whose release awaits confirmation
  bool purge_asked = false;   // purge listed what it would remove
};

// A command whose work grows with the board, done a page per call: true
// once it has finished.  The console reads its next command after that.
using ConsoleJob = std::function<bool()>;

// The words of TEXT: runs of non-blanks, or double-quoted text with its
// blanks.  False when a quote is not closed.
bool split_words(std::string_view text, std::vector<std::string>* words) {
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
    } else if (text[at] == '"') {
      size_t end = text.find('"', at + 1);
      if (end == std::string_view::npos) return false;
      words->emplace_back(text.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      size_t end = std::min(text.find(' ', at), text.size());
      words->emplace_back(text.substr(at, end - at));
      at = end;
    }
  }
  return true;
}

// The one handle given after a command: the rest of the line, quoted or not.
std::string one_handle(std::string_view rest) {
  std::vector<std::string> words;
  if (split_words(rest, &words) && words.size() == 1) return words[0];
  return std::string(rest);
}

void held_mail(Board& board, const std::string& handle) {
  board.audit("MAIL", std::to_string(held_mail_count(handle)) + " messages held for '" + handle + "'" +
                          (storage::is_reserved(handle) ? " (a reserved handle)" : ""));
}

void move_mail(Board& board, std::string_view rest) {
  std::vector<std::string> words;
  if (!split_words(rest, &words) || words.size() != 2) {
    std::cout << "Usage: movemail OLD NEW (quote a handle with blanks)" << std::endl;
    return;
  }
  long long moved = 0;
  Status s = move_held_mail(words[0], words[1], &moved);
  if (!s.ok()) {
    board.audit("MOVEMAIL REFUSED", s.message());
    return;
  }
  board.audit("MOVEMAIL", std::to_string(moved) + " messages moved from '" + words[0] + "' to '" + words[1] + "'");
}

void ask_release(Board& board, ConsoleState& state, const std::string& handle) {
  if (!storage::is_reserved(handle)) {
    board.audit("RELEASE REFUSED", "'" + handle + "' is not a reserved handle");
    return;
  }
  state.release_asked = handle;
  std::cout << "Release '" << handle << "'? Its " << held_mail_count(handle)
            << " held messages are deleted and anyone may take the handle again. Type yes to confirm." << std::endl;
}

void confirm_release(Board& board, ConsoleState& state, const std::string& answer) {
  const std::string handle = std::exchange(state.release_asked, "");
  if (answer != "yes") {
    std::cout << "Release of '" << handle << "' cancelled." << std::endl;
    return;
  }
  long long deleted = 0;
  Status s = release_reserved_handle(handle, &deleted);
  if (!s.ok()) {
    board.audit("RELEASE REFUSED", s.message());
    return;
  }
  board.audit("RELEASE", "'" + handle + "' freed; " + std::to_string(deleted) + " held messages deleted");
}

// purge lists what it would remove, a page per turn, and then waits for
// "yes" on the next line.
ConsoleJob ask_purge(Board& board, ConsoleState& state) {
  struct Listing {
    std::string after;
    size_t listed = 0;
  };
  auto listing = std::make_shared<Listing>();
  return [&board, &state, listing] {
    std::vector<usracc> page;
    Status s = storage::accounts_after(listing->after, kAccountsPerTurn, true, &page);
    if (!s.ok()) {
      board.audit("PURGE FAILED", "cannot list the retired accounts: " + s.message());
      return true;
    }
    const std::unordered_set<std::string> on_line = board.handles_on_line();
    for (const usracc& a : page) {
      const std::string handle(a.handle, strnlen(a.handle, HANDLE_SIZE));
      listing->after = handle;
      if (on_line.contains(Board::on_line_key(handle))) continue;
      std::cout << "  " << handle << "\n";
      ++listing->listed;
    }
    if (page.size() == kAccountsPerTurn) return false;
    if (listing->listed == 0) {
      std::cout << "No retired account to remove." << std::endl;
      return true;
    }
    std::cout << "Remove " << listing->listed << (listing->listed == 1 ? " retired account" : " retired accounts")
              << " for good (their handles stay reserved)? Type yes to confirm: " << std::flush;
    state.purge_asked = true;
    return true;
  };
}

// After "yes", removes the retired accounts not on line, a page per turn.
ConsoleJob confirm_purge(Board& board, ConsoleState& state, const std::string& answer) {
  state.purge_asked = false;
  if (answer != "yes") {
    std::cout << "Nothing was removed." << std::endl;
    return {};
  }
  struct Purge {
    std::string after;
    size_t removed = 0;
  };
  auto purge = std::make_shared<Purge>();
  return [&board, purge] {
    bool done = false;
    std::vector<std::string> removed;
    Status s = board.purge_retired_page(&purge->after, kAccountsPerTurn, &done, &removed);
    for (const std::string& handle : removed) {
      board.audit("PURGE", "removed retired account '" + handle + "'");
      ++purge->removed;
    }
    if (!s.ok()) {
      board.audit("PURGE FAILED",
                  std::to_string(purge->removed) + " retired accounts removed, then stopped: " + s.message());
      return true;
    }
    if (!done) return false;
    board.audit("PURGE", std::to_string(purge->removed) + " retired accounts removed");
    return true;
  };
}

// shutdown at once, or with MINUTES (a fraction allowed) after warning everyone.
void shutdown(Board& board, std::string_view minutes) {
  std::chrono::milliseconds delay{0};
  if (!minutes.empty()) {
    Status s = read_idle_minutes(std::string(minutes), &delay);
    if (!s.ok()) {
      std::cout << "shutdown: " << s.message() << std::endl;
      return;
    }
  }
  board.audit("CONSOLE",
              minutes.empty() ? "shutdown asked for" : "shutdown in " + std::string(minutes) + " minutes asked for");
  if (delay.count() == 0) return board.stop();
  board.stop_after(delay);
}

// LINE with its command word in lower case: commands are taken in any
// case, their arguments (handles) as typed.
std::string command_word_lowered(std::string line) {
  const size_t end = std::min(line.find(' '), line.size());
  std::transform(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(end), line.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return line;
}

// The text after the command word WORD in COMMAND, or nullopt when COMMAND
// is another command.
std::optional<std::string_view> argument_of(std::string_view command, std::string_view word) {
  if (command.size() <= word.size() || command.substr(0, word.size()) != word || command[word.size()] != ' ')
    return std::nullopt;
  std::string_view rest = command.substr(word.size());
  return rest.substr(std::min(rest.find_first_not_of(' '), rest.size()));
}

// Every channel held, by a user on line or by a caller who has not logged on.
void who(Board& board) {
  int on_line = 0, held = 0;
  for (int channel = 0; channel < nterms; ++channel) {
    const Session* session = board.session_on(channel);
    const bool in_use = host::channel_in_use(channel);
    if (session == nullptr && !in_use) continue;
    ++held;
    std::cout << "  channel " << channel << ": ";
    if (in_use) {
      ++on_line;
      std::cout << "'" << host::handle_on(channel) << "'"
                << (host::record_on(channel).flags & CHANNEL_CLIENT ? " (web client)" : "")
                << (host::channel_leaving(channel) ? " (leaving once his queued work is done)" : "");
    } else {
      std::cout << "not logged on";
    }
    const std::string about = session != nullptr ? session->describe() : "";
    std::cout << (about.empty() ? "" : ", " + about) << "\n";
  }
  board.audit("WHO", std::to_string(on_line) + " on line, " + std::to_string(held) + " channels held");
}

void kick(Board& board, const std::string& argument) {
  int channel = -1;
  const auto [end, ec] = std::from_chars(argument.data(), argument.data() + argument.size(), channel);
  if (ec != std::errc() || end != argument.data() + argument.size() || !board.kick(channel)) {
    std::cout << "kick: '" << argument << "' is not a channel held (see who)" << std::endl;
    return;
  }
  board.audit("KICK", "channel " + argument + " hung up from the console");
}

void lockouts(Board& board) {
  const auto locked = board.logon_guard().lockouts(LogonGuard::Clock::now());
  for (const auto& [key, left] : locked) {
    std::cout << "  " << key << ": " << (left.count() + 999) / 1000 << " s left\n";
  }
  board.audit("LOCKOUTS", std::to_string(locked.size()) + " locked out");
}

void unlock(Board& board, const std::string& what) {
  const std::vector<std::string> lifted = board.logon_guard().unlock(what, LogonGuard::Clock::now());
  std::string keys;
  for (const std::string& key : lifted) keys += (keys.empty() ? "" : ", ") + key;
  board.audit("UNLOCK", lifted.empty() ? "nothing was locked out for " + what : "lifted: " + keys);
}

ConsoleJob accounts(Board& board) {
  struct Listing {
    std::string after;
    size_t listed = 0;
  };
  auto listing = std::make_shared<Listing>();
  return [&board, listing] {
    std::vector<usracc> page;
    Status s = storage::accounts_after(listing->after, kAccountsPerTurn, false, &page);
    if (!s.ok()) {
      board.audit("ACCOUNTS FAILED", "listed " + std::to_string(listing->listed) + ", then stopped: " + s.message());
      return true;
    }
    const std::unordered_set<std::string> on_line = board.handles_on_line();
    for (const usracc& a : page) {
      const std::string handle(a.handle, strnlen(a.handle, HANDLE_SIZE));
      std::cout << "  " << handle << "  class=" << std::string(a.class_name, strnlen(a.class_name, CLASS_NAME_SIZE))
                << " credits=" << a.credits << " days=" << a.days_left
                << (storage::retired_by_change(a) ? "  RETIRED" : "")
                << (on_line.contains(Board::on_line_key(handle)) ? "  on line" : "") << "\n";
      listing->after = handle;
    }
    listing->listed += page.size();
    if (page.size() == kAccountsPerTurn) return false;
    board.audit("ACCOUNTS", std::to_string(listing->listed) + " accounts");
    return true;
  };
}

// Runs LINE; returns the job that finishes it, when it has one.
ConsoleJob run_command(Board& board, ConsoleState& state, const std::string& line) {
  const std::string command = command_word_lowered(line);
  if (!state.release_asked.empty()) {
    confirm_release(board, state, command);
    return {};
  }
  if (state.purge_asked) return confirm_purge(board, state, command);
  if (command.empty()) return {};
  if (auto mail_of = argument_of(command, "mail")) {
    held_mail(board, one_handle(*mail_of));
  } else if (auto handles = argument_of(command, "movemail")) {
    move_mail(board, *handles);
  } else if (auto reserved = argument_of(command, "release")) {
    ask_release(board, state, one_handle(*reserved));
  } else if (command == "who") {
    who(board);
  } else if (auto channel = argument_of(command, "kick")) {
    kick(board, std::string(*channel));
  } else if (auto locked = argument_of(command, "unlock")) {
    unlock(board, one_handle(*locked));
  } else if (command == "fingerprints") {
    if (board.identities().empty()) std::cout << "Neither SSH nor HTTPS is served." << std::endl;
    for (const std::string& identity : board.identities()) std::cout << identity << std::endl;
  } else if (command == "lockouts") {
    lockouts(board);
  } else if (command == "accounts") {
    return accounts(board);
  } else if (command == "purge") {
    return ask_purge(board, state);
  } else if (command == "shutdown") {
    shutdown(board, "");
  } else if (auto minutes = argument_of(command, "shutdown")) {
    shutdown(board, *minutes);
  } else if (command == "help") {
    std::cout << kHelp << std::endl;
  } else {
    std::cout << "Unknown command '" << line << "'. " << kHelp << std::endl;
  }
  return {};
}

struct ConsoleReader {
  explicit ConsoleReader(Board& b) : board(b), input(b.io()) {}
  Board& board;
  ConsoleState state;
  asio::posix::stream_descriptor input;
  asio::streambuf buffer;
};

void run_job(const std::shared_ptr<ConsoleReader>& reader, ConsoleJob job);

void read_next(const std::shared_ptr<ConsoleReader>& reader) {
  asio::async_read_until(reader->input, reader->buffer, '\n', [reader](error_code ec, size_t) {
    if (ec) return;  // end of input: the console stops, the board goes on
    std::istream in(&reader->buffer);
    std::string command;
    std::getline(in, command);
    while (!command.empty() && (command.back() == '\r' || command.back() == ' ')) command.pop_back();
    ConsoleJob job = run_command(reader->board, reader->state,
                                 command.substr(std::min(command.find_first_not_of(' '), command.size())));
    if (job) return run_job(reader, std::move(job));
    read_next(reader);
  });
}

// One page of JOB per turn of the loop, each behind what is waiting (the
// callers' lines); the next command is read once JOB has finished.
void run_job(const std::shared_ptr<ConsoleReader>& reader, ConsoleJob job) {
  asio::post(reader->board.io(), [reader, job = std::move(job)]() mutable {
    if (!reader->board.is_open()) return;
    if (!job()) return run_job(reader, std::move(job));
    std::cout << std::flush;
    read_next(reader);
  });
}

}  // namespace

void start_console(Board& board) {
  auto reader = std::make_shared<ConsoleReader>(board);
  error_code ec;
  const int fd = ::dup(STDIN_FILENO);
  if (fd < 0) return;
  reader->input.assign(fd, ec);
  if (ec) {
    ::close(fd);
    return;
  }
  std::cout << kHelp << std::endl;
  read_next(reader);
}

}  // namespace host::server
