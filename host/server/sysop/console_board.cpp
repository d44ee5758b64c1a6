// console_board.cpp -- the console's commands about the board itself: who
// is on it, hanging a caller up, the lock-outs, shutting it down, backing
// it up (see console_command.h).
#include <charconv>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host/engine/host.h"
#include "host/server/board/board.h"
#include "host/server/board/board_settings.h"
#include "host/server/sysop/console_command.h"
#include "host/server/sysop/console_words.h"

namespace host::server {

// Goes over every channel number below nterms and lists a channel when the board has a session on
// it or the engine calls it in use. The two are asked separately because a caller can be connected
// without having logged on: he counts as held but not as on line. The empty job returned means the
// work was finished within the call.
ConsoleJob who_command(Console& console, std::string_view) {
  Board& board = console.board();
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
    // A channel the engine has in use may have no session, so the pointer is checked again here.
    const std::string about = session != nullptr ? session->describe() : "";
    std::cout << (about.empty() ? "" : ", " + about) << "\n";
  }
  board.audit("WHO", std::to_string(on_line) + " on line, " + std::to_string(held) + " channels held");
  return {};
}

ConsoleJob kick_command(Console& console, std::string_view argument) {
  int channel = -1;
  const auto [end, ec] = std::from_chars(argument.data(), argument.data() + argument.size(), channel);
  // The whole argument must be a number: "3x" stops short of the end and an empty argument gives
  // an error, and in both cases kick is not called. A number that does parse, even -1, goes to the
  // board, whose answer decides whether the channel was held.
  if (ec != std::errc() || end != argument.data() + argument.size() || !console.board().kick(channel)) {
    Console::refuse("kick", "'" + std::string(argument) + "' is not a channel held (see who)");
    return {};
  }
  console.board().audit("KICK", "channel " + std::string(argument) + " hung up from the console");
  return {};
}

ConsoleJob lockouts_command(Console& console, std::string_view) {
  const auto locked = console.board().logon_guard().lockouts(LogonGuard::Clock::now());
  for (const auto& [key, left] : locked) {
    // Rounds milliseconds up to whole seconds, so a lock-out still running is not shown as 0: 1 ms
    // gives 1, 1500 ms gives 2 and 2000 ms stays 2.
    std::cout << "  " << key << ": " << (left.count() + 999) / 1000 << " s left\n";
  }
  console.board().audit("LOCKOUTS", std::to_string(locked.size()) + " locked out");
  return {};
}

// The SSH host key's and the HTTPS certificate's fingerprints, for callers
// to check what their client shows.
ConsoleJob fingerprints_command(Console& console, std::string_view) {
  const std::vector<std::string>& identities = console.board().identities();
  if (identities.empty()) std::cout << "Neither SSH nor HTTPS is served." << std::endl;
  for (const std::string& identity : identities) std::cout << identity << std::endl;
  return {};
}

// Lifts the lock-outs of an account or an address (logon_guard.h).
ConsoleJob unlock_command(Console& console, std::string_view argument) {
  const std::string what = one_handle(argument);
  const std::vector<std::string> lifted = console.board().logon_guard().unlock(what, LogonGuard::Clock::now());
  std::string keys;
  for (const std::string& key : lifted) keys += (keys.empty() ? "" : ", ") + key;
  // An entry is written even when nothing was lifted, so each use of the command leaves a trace.
  console.board().audit("UNLOCK", lifted.empty() ? "nothing was locked out for " + what : "lifted: " + keys);
  return {};
}

// shutdown at once, in MINUTES (a fraction allowed) after warning
// everyone, or `shutdown cancel`.
ConsoleJob shutdown_command(Console& console, std::string_view argument) {
  Board& board = console.board();
  // Tested before the argument is read as minutes, since the word would be refused as a number.
  if (is_word(argument, "cancel")) {
    if (!board.cancel_stop()) Console::refuse("shutdown cancel", "no shutdown is scheduled");
    return {};
  }
  // Stays zero when no argument was given, which is what selects the immediate stop below.
  std::chrono::milliseconds delay{0};
  if (!argument.empty()) {
    Status s = read_idle_minutes(std::string(argument), &delay);
    if (!s.ok()) {
      Console::refuse("shutdown", s.message() + " (or cancel)");
      return {};
    }
  }
  // Written only after the minutes were read without error, and before the stop is started, so the
  // request comes first in the log.
  board.audit("CONSOLE",
              argument.empty() ? "shutdown asked for" : "shutdown in " + std::string(argument) + " minutes asked for");
  if (delay.count() == 0) {
    board.stop();
  } else {
    board.stop_after(delay);
  }
  return {};
}

ConsoleJob backup_command(Console& console, std::string_view argument) {
  Board& board = console.board();
  std::filesystem::path parent;
  if (!argument.empty()) {
    parent = std::filesystem::path(one_handle(argument));
    // A relative name is taken from the data directory, not from the directory the program was
    // started in: with a data directory of /srv/board, nightly becomes /srv/board/nightly. An
    // absolute path is kept, and without an argument the path stays empty.
    if (parent.is_relative()) parent = board.settings().host.data_dir / parent;
  }
  if (!board.back_up(parent.lexically_normal())) Console::refuse("backup", "a backup is being written; wait for it");
  return {};
}

}  // namespace host::server
