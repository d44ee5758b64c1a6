// console_accounts.cpp -- the console's commands about accounts: the list,
// one account, and the sysop's changes to credits, days, keys and password
// (see console_command.h).  Every change goes through host::edit_account:
// a user on line has it at once, and it is saved as every host call is.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/engine/account_admin.h"
#include "host/engine/host.h"
#include "host/server/board/board.h"
#include "host/server/logon/key_name.h"
#include "host/server/logon/signup_rules.h"
#include "host/server/sysop/console_command.h"
#include "host/server/sysop/console_words.h"
#include "host/services/clock.h"
#include "host/services/passwords.h"
#include "host/storage/accounts.h"
#include "host/storage/datafiles.h"

namespace host::server {
namespace {

// Accounts a console job takes in one turn of the loop: the callers' lines
// waiting meanwhile are served between two pages.
constexpr size_t kAccountsPerTurn = 256;

// The handle changer's record of each user's last change: his handle, then
// the packed date.
constexpr std::string_view kLastChangeFile = "nuvlstdt.dat";
// The date takes two bytes from here, low byte first, so a record under 32 bytes is treated as
// having none.
constexpr size_t kLastChangeDateAt = 30;

// The length is capped at the field's size, so a field filled to its last byte without a NUL is
// not read past its end.
std::string handle_of(const usracc& account) {
  return std::string(account.handle, strnlen(account.handle, HANDLE_SIZE));
}
std::string class_of(const usracc& account) {
  return std::string(account.class_name, strnlen(account.class_name, CLASS_NAME_SIZE));
}

// An account the sysop may change: not one whose handle a change retired.
Status changeable(const usracc& account) {
  // Called inside the edits as well as before the password question, so the answer belongs to the
  // account as it is at that moment.
  if (storage::retired_by_change(account))
    return Status::Error("'" + handle_of(account) + "' was retired by a handle change");
  return Status::Ok();
}

// "2024-05-01", or "never" when the handle changer has no record of a
// change by HANDLE.
std::string last_change_of(const std::string& handle) {
  const std::optional<std::string> record = storage::read_record(kLastChangeFile, handle);
  if (!record || record->size() < kLastChangeDateAt + 2) return "never";
  // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
  // other one. The bytes 0xA1 0x58 make 0x58A1.
  const auto packed = static_cast<uint16_t>(static_cast<unsigned char>((*record)[kLastChangeDateAt]) |
                                            static_cast<unsigned char>((*record)[kLastChangeDateAt + 1]) << 8);
  int year = 0, month = 0, day = 0;
  services::unpack_date(packed, &year, &month, &day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// The lock-outs the logon guard holds against HANDLE's account, with the
// time left ("locked out: account 'ann' from 192.0.2.7 120 s"), or "not
// locked out".  The guard names them "account 'NAME'", then maybe who
// from, NAME in lower case (logon_guard.h).
std::string lockouts_of(Board& board, const std::string& handle) {
  std::string name = handle;
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string key = "account '" + name + "'";
  std::string found;
  for (const auto& [locked, left] : board.logon_guard().lockouts(LogonGuard::Clock::now())) {
    // Either the whole name matches or it is followed by a blank and the source. The closing quote
    // in the key keeps 'ann' from matching 'anna'.
    if (locked != key && !locked.starts_with(key + " ")) continue;
    // Rounds up to full seconds, so a lock-out about to end does not show as 0 s: a count of 1500
    // becomes (1500 + 999) / 1000 = 2.
    found += (found.empty() ? "" : ", ") + locked + " " + std::to_string((left.count() + 999) / 1000) + " s";
  }
  return found.empty() ? "not locked out" : "locked out: " + found;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
  return text.empty() ? "none" : text;
}

// Ends an audit line; a negative channel means the user is not on line and adds nothing.
std::string where_held(int channel) {
  return channel >= 0 ? " (on line on channel " + std::to_string(channel) + ": at once)" : "";
}

// credits and days: COUNT of ACCOUNT set, added to or taken from by the
// amount typed, within LOW to HIGH.
struct Counter {
  std::string_view command;  // "credits"
  std::string_view caption;  // "CREDITS"
  std::string_view unit;     // "credits"
  // The highest value the account's field can hold. The lowest is 0 for both counters and is fixed
  // in change_counter.
  long long high;
  // Values pass through long long, so a sum too big for the field can be seen and refused before
  // set narrows it.
  long long (*get)(const usracc& account);
  void (*set)(usracc& account, long long value);
};

// The limit matches the cast in set, so a value that passed the range check is stored unchanged. A
// new counter must keep its limit and cast paired in the same way.
constexpr Counter kCredits{"credits",
                           "CREDITS",
                           "credits",
                           std::numeric_limits<int32_t>::max(),
                           [](const usracc& a) -> long long { return a.credits; },
                           [](usracc& a, long long v) { a.credits = static_cast<int32_t>(v); }};
constexpr Counter kDays{"days",
                        "DAYS",
                        "days",
                        std::numeric_limits<uint16_t>::max(),
                        [](const usracc& a) -> long long { return a.days_left; },
                        [](usracc& a, long long v) { a.days_left = static_cast<uint16_t>(v); }};

// Serves both credits and days. The argument is parsed in full before the account is touched, and
// a failure at any step prints one refusal and leaves no audit entry.
ConsoleJob change_counter(Console& console, const Counter& counter, std::string_view argument) {
  const std::string command(counter.command);
  std::string handle, typed;
  Amount amount;
  if (!handle_then_value(argument, &handle, &typed)) {
    Console::refuse(command, "it needs a handle and an amount: " + command + " HANDLE N|+N|-N");
    return {};
  }
  if (!read_amount(typed, &amount)) {
    Console::refuse(command, "'" + typed + "' is not an amount: N, +N or -N");
    return {};
  }
  long long before = 0, after = 0;
  std::string name;
  // The old value is read and the new one written within a single edit, so +N builds on what the
  // account holds now, including changes made while its user is on line.
  Status s = host::edit_account(handle, [&](usracc& account) {
    Status can = changeable(account);
    if (!can.ok()) return can;
    // The handle as the account spells it, not as typed; the audit entry and the channel lookup
    // use this one.
    name = handle_of(account);
    before = counter.get(account);
    after = applied(amount, before);
    // Refused before set is called. 5 credits with -8 would give -3, and 65530 days with +10 would
    // give 65540, past the 65535 the field holds.
    if (after < 0 || after > counter.high)
      return Status::Error("'" + name + "' has " + std::to_string(before) + " " + std::string(counter.unit) + "; " +
                           std::string(counter.unit) + " run from 0 to " + std::to_string(counter.high));
    counter.set(account, after);
    return Status::Ok();
  });
  if (!s.ok()) {
    Console::refuse(command, s.message());
    return {};
  }
  console.board().audit(counter.caption, "'" + name + "': " + std::to_string(before) + " -> " + std::to_string(after) +
                                             " " + std::string(counter.unit) + where_held(host::channel_of(name)));
  return {};
}

// Makes the password hash in HASHED HANDLE's, saying so.
void store_password(Board& board, const std::string& handle, const usracc& hashed) {
  std::string name;
  Status s = host::edit_account(handle, [&](usracc& account) {
    // Checked again although password_command did so before asking: the handle may have been
    // retired while the sysop typed or the hash was being made.
    Status can = changeable(account);
    if (!can.ok()) return can;
    name = handle_of(account);
    std::memcpy(account.pwhash, hashed.pwhash, sizeof account.pwhash);
    return Status::Ok();
  });
  if (!s.ok()) {
    Console::refuse("password", s.message() + "; the password was not changed");
    return;
  }
  board.audit("PASSWORD", "'" + name + "': a new password, set from the console" + where_held(host::channel_of(name)));
}

// The new password PASSWORD, hashed away from the loop, made HANDLE's.
void set_password(Board& board, const std::string& handle, const std::string& password) {
  struct Hashing {
    usracc hashed{};
    Status status = Status::Ok();
  };
  // Shared by the two functions: the first fills in the hash and status, the second reads them
  // once the first is done.
  auto hashing = std::make_shared<Hashing>();
  board.password_checks().run([hashing, password] { hashing->status = hash_password(password, &hashing->hashed); },
                              [&board, handle, hashing] {
                                // The board may have closed while the hash was being made; the
                                // change is then dropped without a word.
                                if (!board.is_open()) return;
                                if (!hashing->status.ok())
                                  return Console::refuse("password", hashing->status.message());
                                store_password(board, handle, hashing->hashed);
                              });
}

}  // namespace

// Returns a job that prints one page per call. Where it stopped and how many it has listed live in
// a shared record, since the job is moved from post to post between calls.
ConsoleJob accounts_command(Console& console, std::string_view) {
  struct Listing {
    std::string after;
    size_t listed = 0;
  };
  auto listing = std::make_shared<Listing>();
  return [&console, listing] {
    Board& board = console.board();
    std::vector<usracc> page;
    // Continues after the last handle printed, not at a row number, so accounts added or removed
    // between two pages do not shift the rest of the list.
    Status s = storage::accounts_after(listing->after, kAccountsPerTurn, false, &page);
    if (!s.ok()) {
      board.audit("ACCOUNTS FAILED", "listed " + std::to_string(listing->listed) + ", then stopped: " + s.message());
      // True ends the job, so the console reads commands again after a failed page as well.
      return true;
    }
    // Fetched afresh for each page, because callers log on and off between turns.
    const std::unordered_set<std::string> on_line = board.handles_on_line();
    for (const usracc& a : page) {
      const std::string handle = handle_of(a);
      std::cout << "  " << handle << "  class=" << class_of(a) << " credits=" << a.credits << " days=" << a.days_left
                << (storage::retired_by_change(a) ? "  RETIRED" : "")
                << (on_line.contains(Board::on_line_key(handle)) ? "  on line" : "") << "\n";
      listing->after = handle;
    }
    listing->listed += page.size();
    // A full page may have more behind it. With exactly 256 accounts a second call finds an empty
    // page and then writes the total; with 300 the second page holds 44 and ends the list.
    if (page.size() == kAccountsPerTurn) return false;
    board.audit("ACCOUNTS", std::to_string(listing->listed) + " accounts");
    return true;
  };
}

ConsoleJob account_command(Console& console, std::string_view argument) {
  const std::string typed = one_handle(argument);
  std::optional<HeldAccount> held;
  Status found = host::held_account(typed, &held);
  // Two different failures meet here: the lookup itself went wrong, or it went well and found
  // nobody. The message tells them apart.
  if (!found.ok() || !held) {
    Console::refuse("account", found.ok() ? "there is no account '" + typed + "'" : found.message());
    return {};
  }
  const usracc& a = held->account;
  // From here on the account's own spelling is used for the keys, last change and lock-outs, in
  // place of what was typed.
  const std::string handle = handle_of(a);
  const std::string locked = lockouts_of(console.board(), handle);
  console.board().audit(
      "ACCOUNT",
      "'" + handle + "': class " + class_of(a) + ", " + std::to_string(a.credits) + " credits, " +
          std::to_string(a.days_left) + " days, keys " + joined(storage::keys_of(handle)) + ", last change " +
          last_change_of(handle) + ", " +
          (held->channel >= 0 ? "on line on channel " + std::to_string(held->channel) : std::string("away")) + ", " +
          locked + (storage::retired_by_change(a) ? ", RETIRED" : ""));
  return {};
}

ConsoleJob credits_command(Console& console, std::string_view argument) {
  return change_counter(console, kCredits, argument);
}

ConsoleJob days_command(Console& console, std::string_view argument) {
  return change_counter(console, kDays, argument);
}

ConsoleJob key_command(Console& console, std::string_view argument) {
  std::string handle, typed;
  // The order of the tests matters. The sign check proves there is at least one character, and
  // without that substr(1) on an empty value would throw. "+VIP" passes and leaves "VIP"; a lone
  // "+" leaves an empty name.
  if (!handle_then_value(argument, &handle, &typed) || (typed[0] != '+' && typed[0] != '-') ||
      !is_key_name(std::string_view(typed).substr(1))) {
    Console::refuse("key", "it needs a handle and +KEY or -KEY (a key is 1 to 32 letters, digits, - and _)");
    return {};
  }
  const bool give = typed[0] == '+';
  const std::string key = typed.substr(1);
  std::string name;
  Status s = host::edit_account(handle, [&](usracc& account) {
    Status can = changeable(account);
    if (!can.ok()) return can;
    name = handle_of(account);
    // Looked up inside the edit, so giving a key already held or taking one not held is refused
    // with its own message instead of being logged as a change.
    const bool holds = storage::holds_key(name, key);
    if (give)
      return holds ? Status::Error("'" + name + "' holds " + key + " already") : storage::give_keys(name, {key});
    if (holds) return storage::take_key(name, key);
    return Status::Error("'" + name + "' holds no key " + key + " of his own");
  });
  if (!s.ok()) {
    Console::refuse("key", s.message());
    return {};
  }
  console.board().audit(
      "KEY", "'" + name + "': " + (give ? "given " : "no longer holds ") + key + where_held(host::channel_of(name)));
  return {};
}

// The account is checked before anything is asked, so the sysop does not type a password twice for
// a handle that cannot take it. The rest runs in two nested answers, one for each line typed.
ConsoleJob password_command(Console& console, std::string_view argument) {
  const std::string typed = one_handle(argument);
  std::optional<HeldAccount> held;
  Status can = host::held_account(typed, &held);
  if (can.ok()) can = held ? changeable(held->account) : Status::Error("there is no account '" + typed + "'");
  if (!can.ok()) {
    Console::refuse("password", can.message());
    return {};
  }
  // The answers run after this call has returned, when argument and held are gone, so they carry a
  // copy of the handle.
  const std::string handle = handle_of(held->account);
  Console* at = &console;
  console.ask("New password for '" + handle + "': ", true, [at, handle](const std::string& first) {
    std::string why;
    if (!acceptable_password(first, &why)) {
      Console::refuse("password", why + " The password was not changed.");
      return ConsoleJob{};
    }
    // Asked from within the first answer, which hands its text on as a copy. The empty job
    // returned below makes the console read the next line, and that line is the second answer.
    at->ask("Type it again: ", true, [at, handle, first](const std::string& again) {
      // Compared byte for byte, blanks included, as the console does not trim answers.
      if (again != first) {
        Console::refuse("password", "the two did not match; the password was not changed");
      } else {
        // Comes back at once; success or failure is reported when the hash is done, and other
        // commands can be typed meanwhile.
        set_password(at->board(), handle, first);
      }
      return ConsoleJob{};
    });
    return ConsoleJob{};
  });
  return {};
}

}  // namespace host::server
