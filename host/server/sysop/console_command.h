// console_command.h -- INTERNAL. What the console's commands share: the
// console they run at (the board, and a way to ask the sysop for the next
// line), and the commands themselves, by concern:
//   console_accounts.cpp  account, accounts, credits, days, key, password
//   console_handles.cpp   mail, movemail, reserved, release, purge
//   console_board.cpp     who, kick, lockouts, unlock, shutdown, backup
// Each command is given the text typed after its word (blanks around it
// dropped).  A mistake (an unknown handle, a value out of its range, a
// missing argument) is answered with one plain line and changes nothing;
// every change is an audit entry (console.log) saying what changed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/server/sysop/unechoed_input.h"

namespace host::server {

class Board;

// A command whose work grows with the board, done a page per call: true
// once it has finished.  The console reads its next command after that.
using ConsoleJob = std::function<bool()>;

class Console {
 public:
  explicit Console(Board& board) : board_(board) {}
  Board& board() { return board_; }

  // What the sysop's next line is given to instead of being a command.
  using Answer = std::function<ConsoleJob(const std::string& line)>;
  // Shows QUESTION and gives the next line to ANSWER (a confirmation, a
  // password); SECRET: the line is not echoed on a terminal.
  void ask(std::string_view question, bool secret, Answer answer);
  // Whether a question waits for its answer.
  bool asking() const { return static_cast<bool>(answer_); }
  // Gives LINE to the question waiting; returns what ANSWER returns.
  ConsoleJob answer(const std::string& line);

  // Tells the sysop in one plain line why COMMAND changed nothing.
  static void refuse(std::string_view command, std::string_view why);

 private:
  Board& board_;
  Answer answer_;
  std::optional<EchoOff> quiet_;  // while a secret answer is typed
};

// The commands (ARGUMENT: what was typed after the word, possibly empty).
ConsoleJob account_command(Console& console, std::string_view argument);
ConsoleJob accounts_command(Console& console, std::string_view argument);
ConsoleJob credits_command(Console& console, std::string_view argument);
ConsoleJob days_command(Console& console, std::string_view argument);
ConsoleJob key_command(Console& console, std::string_view argument);
ConsoleJob password_command(Console& console, std::string_view argument);

ConsoleJob mail_command(Console& console, std::string_view argument);
ConsoleJob movemail_command(Console& console, std::string_view argument);
ConsoleJob reserved_command(Console& console, std::string_view argument);
ConsoleJob release_command(Console& console, std::string_view argument);
ConsoleJob purge_command(Console& console, std::string_view argument);

ConsoleJob who_command(Console& console, std::string_view argument);
ConsoleJob kick_command(Console& console, std::string_view argument);
ConsoleJob lockouts_command(Console& console, std::string_view argument);
ConsoleJob unlock_command(Console& console, std::string_view argument);
ConsoleJob fingerprints_command(Console& console, std::string_view argument);
ConsoleJob shutdown_command(Console& console, std::string_view argument);
ConsoleJob backup_command(Console& console, std::string_view argument);

}  // namespace host::server
