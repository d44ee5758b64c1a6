// console_handles.cpp -- the console's commands about handles and the mail
// held for them: mail, movemail, purge (retired accounts, whose handles
// stay reserved), reserved and release (see console_command.h).
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/server/board/board.h"
#include "host/server/board/held_mail.h"
#include "host/server/sysop/console_command.h"
#include "host/server/sysop/console_words.h"
#include "host/storage/accounts.h"

namespace host::server {
namespace {

// Accounts a console job takes in one turn of the loop: the callers' lines
// waiting meanwhile are served between two pages.
constexpr size_t kAccountsPerTurn = 256;

// The length is capped at HANDLE_SIZE because the fixed field need not end in a zero byte when the
// handle fills it.
std::string handle_of(const usracc& account) {
  return std::string(account.handle, strnlen(account.handle, HANDLE_SIZE));
}

// After "yes", removes the retired accounts not on line, a page per turn.
ConsoleJob purge_confirmed(Board& board, const std::string& answer) {
  // Anything but yes, an empty line included, leaves the accounts alone; the empty job gives the
  // console nothing further to run.
  if (!is_word(answer, "yes")) {
    std::cout << "Nothing was removed." << std::endl;
    return {};
  }
  struct Purge {
    std::string after;
    size_t removed = 0;
  };
  // Shared, because the job outlives this call and a std::function may be copied: all copies must
  // go on from the same position and count.
  auto purge = std::make_shared<Purge>();
  // Each call removes one page and returns false to be called again, or true when finished or
  // failed. The board is held by reference and must outlive the job.
  return [&board, purge] {
    bool done = false;
    std::vector<std::string> removed;
    Status s = board.purge_retired_page(&purge->after, kAccountsPerTurn, &done, &removed);
    // The removals are recorded before the status is looked at, so accounts removed ahead of a
    // failure in the same page are still logged and counted.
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

// The handle is the one named in the question, not read again from the answer. Whether it can be
// freed is decided by release_reserved_handle, and its error goes to the audit log.
void release_confirmed(Board& board, const std::string& handle, const std::string& answer) {
  if (!is_word(answer, "yes")) {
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

}  // namespace

ConsoleJob mail_command(Console& console, std::string_view argument) {
  const std::string handle = one_handle(argument);
  // The count is given for whatever handle was typed, reserved or not; being reserved only adds
  // the remark at the end.
  console.board().audit("MAIL", std::to_string(held_mail_count(handle)) + " messages held for '" + handle + "'" +
                                    (storage::is_reserved(handle) ? " (a reserved handle)" : ""));
  return {};
}

ConsoleJob movemail_command(Console& console, std::string_view argument) {
  std::vector<std::string> words;
  // Exactly two words are needed, as a handle with blanks cannot be told from two handles: Alice
  // Paying Bob makes three words and is refused, "Alice Paying" Bob makes two.
  if (!split_words(argument, &words) || words.size() != 2) {
    Console::refuse("movemail", "it needs two handles: movemail OLD NEW (quote a handle with blanks)");
    return {};
  }
  long long moved = 0;
  Status s = move_held_mail(words[0], words[1], &moved);
  if (!s.ok()) {
    console.board().audit("MOVEMAIL REFUSED", s.message());
    return {};
  }
  console.board().audit("MOVEMAIL",
                        std::to_string(moved) + " messages moved from '" + words[0] + "' to '" + words[1] + "'");
  return {};
}

ConsoleJob reserved_command(Console& console, std::string_view) {
  const std::vector<std::string> reserved = storage::reserved_handles();
  for (const std::string& handle : reserved) std::cout << "  " << handle << "\n";
  console.board().audit("RESERVED", std::to_string(reserved.size()) +
                                        (reserved.size() == 1 ? " handle reserved" : " handles reserved") +
                                        (reserved.empty() ? "" : " (release HANDLE frees one)"));
  return {};
}

ConsoleJob release_command(Console& console, std::string_view argument) {
  const std::string handle = one_handle(argument);
  // Checked before asking, so the sysop is not asked to confirm a release that cannot happen.
  if (!storage::is_reserved(handle)) {
    console.board().audit("RELEASE REFUSED", "'" + handle + "' is not a reserved handle");
    return {};
  }
  // The answer arrives after this function has returned, so it captures the board itself and a
  // copy of the handle rather than anything local.
  Board& board = console.board();
  console.ask("Release '" + handle + "'? Its " + std::to_string(held_mail_count(handle)) +
                  " held messages are deleted and anyone may take the handle again. Type yes to confirm.\n",
              false, [&board, handle](const std::string& answer) {
                release_confirmed(board, handle, answer);
                return ConsoleJob{};
              });
  return {};
}

// purge lists what it would remove, a page per turn, and then asks.
ConsoleJob purge_command(Console& console, std::string_view) {
  struct Listing {
    std::string after;
    size_t listed = 0;
  };
  // Keeps the position and the count from one turn to the next; the page itself is read anew each
  // time.
  auto listing = std::make_shared<Listing>();
  return [&console, listing] {
    Board& board = console.board();
    std::vector<usracc> page;
    Status s = storage::accounts_after(listing->after, kAccountsPerTurn, true, &page);
    if (!s.ok()) {
      board.audit("PURGE FAILED", "cannot list the retired accounts: " + s.message());
      return true;
    }
    // Fetched again for each page, since callers may log on or off between two turns.
    const std::unordered_set<std::string> on_line = board.handles_on_line();
    for (const usracc& a : page) {
      const std::string handle = handle_of(a);
      // The position moves on before accounts on line are skipped. Otherwise a full page of
      // skipped accounts would be read again without end.
      listing->after = handle;
      if (on_line.contains(Board::on_line_key(handle))) continue;
      std::cout << "  " << handle << "\n";
      ++listing->listed;
    }
    // A full page may have more behind it, a shorter one is the last: 300 accounts take pages of
    // 256 and 44, while exactly 256 take a second, empty page.
    if (page.size() == kAccountsPerTurn) return false;
    if (listing->listed == 0) {
      std::cout << "No retired account to remove." << std::endl;
      return true;
    }
    // Asked only once the listing is complete. After yes, purge_confirmed starts again from the
    // beginning with its own position, so the number removed can differ from the number listed if
    // accounts change meanwhile.
    console.ask("Remove " + std::to_string(listing->listed) +
                    (listing->listed == 1 ? " retired account" : " retired accounts") +
                    " for good (their handles stay reserved)? Type yes to confirm: ",
                false, [&board](const std::string& answer) { return purge_confirmed(board, answer); });
    return true;
  };
}

}  // namespace host::server
