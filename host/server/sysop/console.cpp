// console.cpp -- the sysop's console on standard input: the command table,
// help, and the reading of lines (see console.h; the commands are in
// console_*.cpp, console_command.h).
#include "host/server/sysop/console.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "host/server/board/board.h"
#include "host/server/sysop/console_command.h"

namespace host::server {
namespace {

// Declared ahead because the table names this function and the function walks the table.
ConsoleJob help_command(Console& console, std::string_view argument);

// One row of the table. run_command enforces takes_argument and needs before it calls run, so a
// command that states its needs can count on a non-empty argument.
struct Command {
  std::string_view word;
  std::string_view usage;  // how it is typed
  std::string_view what;   // what it does, for help
  // What it needs after its word, for a sysop who gave nothing; empty: it
  // takes nothing, or may be given nothing.
  std::string_view needs;
  bool takes_argument;
  // Returns an empty job when the command is finished, or a job that is called again and again
  // until it returns true.
  ConsoleJob (*run)(Console& console, std::string_view argument);
};

// The words must be in lower case, because run_command lowers what was typed before it compares.
// The order here is the order in help and in the line printed at the start.
constexpr Command kCommands[] = {
    {"who", "who", "every channel held: the user on line, or a caller not logged on, with his address", "", false,
     who_command},
    {"kick", "kick CH", "hangs up channel CH (a user on line is logged off)", "the channel to hang up (who lists them)",
     true, kick_command},
    {"lockouts", "lockouts", "the accounts and addresses locked out after failed logons", "", false, lockouts_command},
    {"unlock", "unlock HANDLE|ADDRESS",
     "lifts the lock-outs of that account (its known callers too) or address at once", "a handle or an address", true,
     unlock_command},
    {"fingerprints", "fingerprints", "the SSH host key's and the HTTPS certificate's, for callers to check", "", false,
     fingerprints_command},
    {"accounts", "accounts", "every account: class, credits, days, retired, on line", "", false, accounts_command},
    {"account", "account HANDLE",
     "what the board holds for him: class, credits, days, keys, last change, on line, locked out", "a handle", true,
     account_command},
    {"credits", "credits HANDLE N|+N|-N", "sets his credits, or adds or takes away N", "a handle and an amount", true,
     credits_command},
    {"days", "days HANDLE N|+N|-N", "sets his subscription days, or adds or takes away N", "a handle and an amount",
     true, days_command},
    {"key", "key HANDLE +KEY|-KEY", "gives him a key of his own, or takes it away", "a handle and +KEY or -KEY", true,
     key_command},
    {"password", "password HANDLE", "sets his password (asked twice, not shown)", "a handle", true, password_command},
    {"mail", "mail HANDLE", "how many messages are held for HANDLE", "a handle", true, mail_command},
    {"movemail", "movemail OLD NEW", "moves the messages held for OLD to the account NEW", "two handles", true,
     movemail_command},
    {"purge", "purge", "removes the retired accounts not on line (asks first); their handles stay reserved", "", false,
     purge_command},
    {"reserved", "reserved", "the handles reserved by purges", "", false, reserved_command},
    {"release", "release HANDLE", "frees a reserved handle, deleting the mail held for it (asks first)",
     "a reserved handle", true, release_command},
    {"shutdown", "shutdown [MINUTES|cancel]",
     "stops the board now, or in MINUTES after warning everyone; cancel calls that off", "", true, shutdown_command},
    {"backup", "backup [DIR]",
     "a backup of the board into a dated folder under DIR (the data directory's backups folder by default)", "", true,
     backup_command},
    {"help", "help", "this list", "", false, help_command},
};

ConsoleJob help_command(Console&, std::string_view) {
  // The widest usage sets the column. That is "shutdown [MINUTES|cancel]" with 25 characters, so
  // "who" is followed by 25 - 3 + 2 = 24 blanks.
  size_t width = 0;
  for (const Command& c : kCommands) width = std::max(width, c.usage.size());
  std::cout << "Console commands (any case; quote a handle that has blanks: movemail \"Alice Paying\" \"Alice "
               "Cooper\"):\n";
  for (const Command& c : kCommands) {
    std::cout << "  " << c.usage << std::string(width - c.usage.size() + 2, ' ') << c.what << "\n";
  }
  std::cout << std::flush;
  return {};
}

// Runs LINE; returns the job that finishes it, when it has one.  The
// command word is taken in any case, its argument as typed.
ConsoleJob run_command(Console& console, const std::string& line) {
  // Must come before the test for an empty line and the table lookup: while a question is open, an
  // empty line or one reading "help" is its answer, not a command.
  if (console.asking()) return console.answer(line);
  if (line.empty()) return {};
  // Without a blank, find gives npos and min turns that into the whole line. "kick 5" splits at 4
  // into "kick" and "5"; "help" leaves an empty argument.
  const size_t end = std::min(line.find(' '), line.size());
  std::string word = line.substr(0, end);
  std::ranges::transform(word, word.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A view into line, which the caller drops soon after. A command must copy whatever its job or
  // its question's answer still needs later.
  std::string_view argument = std::string_view(line).substr(end);
  argument.remove_prefix(std::min(argument.find_first_not_of(' '), argument.size()));
  const auto* command = std::ranges::find(kCommands, word, &Command::word);
  if (command == std::end(kCommands)) {
    std::cout << "Unknown command '" << word << "'; help lists the commands." << std::endl;
    return {};
  }
  if (!command->takes_argument && !argument.empty()) {
    Console::refuse(word, "it takes nothing after it");
    return {};
  }
  if (!command->needs.empty() && argument.empty()) {
    Console::refuse(word, "it needs " + std::string(command->needs) + ": " + std::string(command->usage));
    return {};
  }
  return command->run(console, argument);
}

// Shared by the pending read or job, whichever holds the turn, and freed when the last of them
// lets go. The callbacks of questions keep plain pointers to the console inside, which stay good
// for as long as reading goes on.
struct ConsoleReader {
  explicit ConsoleReader(Board& b) : console(b), input(b.io()) {}
  Console console;
  asio::posix::stream_descriptor input;
  // Kept between reads: one read can bring in several lines, and those after the first wait here
  // for their turn.
  asio::streambuf buffer;
};

void run_job(const std::shared_ptr<ConsoleReader>& reader, ConsoleJob job);

void read_next(const std::shared_ptr<ConsoleReader>& reader) {
  asio::async_read_until(reader->input, reader->buffer, '\n', [reader](error_code ec, size_t) {
    // Text after the last newline is dropped too, since the read ends in an error and not in a
    // line. Returning without a new read releases the reader.
    if (ec) return;  // end of input: the console stops, the board goes on
    std::istream in(&reader->buffer);
    std::string line;
    std::getline(in, line);
    // Noted before the line runs, because it decides the trimming: a command loses the blanks
    // around it, while an answer keeps them, as they may belong to a password.
    const bool answering = reader->console.asking();
    if (!answering) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
    } else if (!line.empty() && line.back() == '\r') {
      line.pop_back();  // an answer (a password) is taken as typed
    }
    ConsoleJob job = run_command(reader->console, line);
    if (job) return run_job(reader, std::move(job));
    read_next(reader);
  });
}

// One page of JOB per turn of the loop, each behind what is waiting (the
// callers' lines); the next command is read once JOB has finished.
void run_job(const std::shared_ptr<ConsoleReader>& reader, ConsoleJob job) {
  // The job moves itself into the next post, which is why the lambda is mutable.
  asio::post(reader->console.board().io(), [reader, job = std::move(job)]() mutable {
    // A board closed since the post ends the console here: the job is not called and no further
    // line is read.
    if (!reader->console.board().is_open()) return;
    if (!job()) return run_job(reader, std::move(job));
    std::cout << std::flush;
    read_next(reader);
  });
}

}  // namespace

void Console::ask(std::string_view question, bool secret, Answer answer) {
  std::cout << question << std::flush;
  answer_ = std::move(answer);
  // Held until the answer arrives; it is set after the question is printed.
  if (secret) quiet_.emplace(STDIN_FILENO);
}

ConsoleJob Console::answer(const std::string& line) {
  const bool was_quiet = quiet_.has_value() && quiet_->active();
  // Released before the answer runs, so that an answer which asks a second secret question, as the
  // password command does, can set it afresh.
  quiet_.reset();
  // The sysop's own Enter was not shown, so the line is ended for him.
  if (was_quiet) std::cout << "\n";
  // The answer is moved out of the member before it is called. It may call ask, which assigns
  // answer_, and without the move that would destroy the function while it is running.
  return std::exchange(answer_, {})(line);
}

void Console::refuse(std::string_view command, std::string_view why) {
  std::cout << command << ": " << why << std::endl;
}

void start_console(Board& board) {
  auto reader = std::make_shared<ConsoleReader>(board);
  error_code ec;
  // The stream closes its descriptor when it is destroyed. A duplicate leaves standard input
  // itself open, which the secret questions use by number.
  const int fd = ::dup(STDIN_FILENO);
  if (fd < 0) return;
  reader->input.assign(fd, ec);
  // After a failed assign the stream does not own the duplicate, so it is closed by hand. The
  // board then runs without a console.
  if (ec) {
    ::close(fd);
    return;
  }
  std::string words;
  for (const Command& c : kCommands) words += (words.empty() ? "" : ", ") + std::string(c.word);
  std::cout << "Console commands: " << words << " (help says what each does)." << std::endl;
  read_next(reader);
}

}  // namespace host::server
