// terminal_dialogue.cpp -- logon, the host menu and the module for a terminal
// caller (see terminal_dialogue.h for the states).
#include "host/server/terminal/terminal_dialogue.h"

#include <utility>

#include "host/api/host_services.h"
#include "host/base/requires.h"
#include "host/engine/call.h"
#include "host/engine/host.h"
#include "host/server/board/board.h"
#include "host/server/logon/change_quote.h"
#include "host/server/logon/logon_attempt.h"
#include "host/server/text/typed_text.h"
#include "host/storage/database.h"

namespace host::server {
namespace {

// The count starts again at an accepted logon, and the refusal that reaches this number closes the
// line.
constexpr int kMaxLogonFailures = 3;
// The handle changer's dialogue position (its channel record's substate)
// while it asks the caller to confirm the change of his own handle.
constexpr int kConfirmingOwnChange = 4;
// Lines kept while a password is checked; more are dropped.
constexpr size_t kMostHeldLines = 16;

constexpr std::string_view kMenu =
    "\nMain menu\n"
    "  CHANGE  change your handle (the handle changer)\n"
    "  READ    read your mail\n"
    "  SEND    send mail\n"
    "  WHO     who is on line\n"
    "  OFF     log off\n"
    "  HELP    what each word does (or ?)\n";

// The help screen: a line for each menu word, each within 80 columns.
constexpr std::string_view kHelp =
    "\nThe menu's words (the first letter is enough):\n"
    "  CHANGE  change your handle: the price is shown first, X leaves (or ENTER)\n"
    "  READ    read your mail a screenful at a time: Return, N next, Q quits\n"
    "  SEND    write to a user: his handle, a subject, the text, a lone dot ends\n"
    "  WHO     list the users on line now and their channels\n"
    "  OFF     log off and end the call\n"
    "  HELP    show this help (or ?)\n";

// Is LINE the menu word WORD or a beginning of it ("R", "REA", "read")?
// Case is ignored.  The menu's words begin with different letters, so a
// beginning names one word only.
bool is_word(const std::string& line, std::string_view word) {
  // For the word "read", "RE" matches: its 2 bytes fit within 4, and setting bit 0x20 folds 'R' to
  // 'r' and 'E' to 'e'. "reads" is longer than the word and fails, and so does a blank line.
  const std::string t = trimmed(line);
  if (t.empty() || t.size() > word.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    if ((t[i] | 0x20) != (word[i] | 0x20)) return false;
  }
  return true;
}

}  // namespace

std::string TerminalDialogue::my_handle() const { return host::handle_on(channel_); }

// A given handle goes straight to log_on() without either prompt; when it is refused, the caller
// lands at the ordinary handle prompt. For NEW the given password is not used.
void TerminalDialogue::begin(GivenLogon given) {
  io_.write("\nWelcome to the VIDIRERO board.\n");
  const std::string handle = trimmed(given.handle);
  if (handle.empty()) return ask_handle();
  if (sameas(handle.c_str(), "new") != 0) return ask_new_handle();
  handle_ = handle;
  log_on(handle_, given.password);
}

void TerminalDialogue::ask_handle() {
  state_ = State::handle;
  io_.set_echo(true);
  io_.write("\nHandle (NEW to sign up): ");
}

void TerminalDialogue::ask_new_handle() {
  state_ = State::new_handle;
  io_.set_echo(true);
  io_.write("Choose a handle (3 to 29 characters): ");
}

void TerminalDialogue::ask_password(std::string_view prompt, State next) {
  state_ = next;
  // Echo stays off until the line that answers the prompt is taken, so that step has to turn it on
  // again.
  io_.set_echo(false);
  io_.write(prompt);
}

void TerminalDialogue::line(const std::string& line) {
  REQUIRES(!call_running());
  // A waiting pager takes the line before the state is looked at, so a state's own handler never
  // sees the answer to a "More?" prompt.
  if (pager_.waiting() && state_ != State::closed) return pager_.answer(line);
  switch (state_) {
    case State::handle: {
      const std::string handle = trimmed(line);
      if (handle.empty()) return ask_handle();
      if (sameas(handle.c_str(), "new") != 0) return ask_new_handle();
      handle_ = handle;
      return ask_password("Password: ", State::password);
    }
    case State::password:
      // The caller's Return was not echoed while echo was off, so the line break is written here.
      io_.set_echo(true);
      io_.write("\n");
      return log_on(handle_, line);
    case State::new_handle: return signup_handle(line);
    case State::new_password: return signup_password(line);
    case State::new_again: return signup_again(line);
    case State::menu: return menu_choice(line);
    case State::module: return module_line(line);
    case State::mail_to: return mail_to(line);
    case State::mail_subject: return mail_subject(line);
    case State::mail_text: return mail_text(line);
    case State::mail_more: return mail_more(line);
    case State::checking:
      // With 16 lines held, a 17th is dropped without a word to the caller.
      if (held_lines_.size() < kMostHeldLines) held_lines_.push_back(line);
      return;
    case State::closed: return;
  }
}

std::function<bool()> TerminalDialogue::still_there() {
  // The weak_ptr is tested first: once the dialogue is destroyed, the test stops there and state_
  // is never read through a dangling pointer.
  return [this, life = std::weak_ptr<bool>(life_)] { return !life.expired() && state_ != State::closed; };
}

void TerminalDialogue::take_held_lines() {
  // A held line may itself start a password check: with a handle and a password held, the second
  // puts the state back to `checking`. The loop then stops, and the lines left wait for that
  // answer, which calls this again.
  while (!held_lines_.empty() && state_ != State::checking && state_ != State::closed) {
    const std::string held = std::move(held_lines_.front());
    held_lines_.pop_front();
    line(held);
  }
  if (state_ == State::closed) held_lines_.clear();
  // The caller's side ended during the check. Closing waits until no check is running, so the
  // lines he typed before hanging up still take effect.
  if (input_ended_ && state_ != State::checking && state_ != State::closed) {
    state_ = State::closed;
    io_.close();
  }
}

bool TerminalDialogue::end_of_input() {
  if (state_ != State::checking) return true;
  input_ended_ = true;
  return false;
}

void TerminalDialogue::log_on(const std::string& handle, const std::string& password) {
  const std::string where = " on channel " + std::to_string(channel_) + " from " + io_.address();
  // Set before attempt_logon(), so that an answer given inside that call would not have its new
  // state overwritten.
  state_ = State::checking;
  LogonCaller caller{LogonSource{io_.address(), "", true}, still_there(), [this] { return channel_; },
                     [this, handle, where](const LogonAttempt& attempt) {
                       // The answer has to come first: it moves the state on from `checking`, and
                       // take_held_lines() takes nothing while that state lasts.
                       logon_answered(handle, where, attempt);
                       take_held_lines();
                     }};
  attempt_logon(board_.logon_desk(), handle, password, std::move(caller));
}

void TerminalDialogue::logon_answered(const std::string& handle, const std::string& where,
                                      const LogonAttempt& attempt) {
  if (state_ == State::closed) {  // the module sent him off (an alert)
    board_.audit("LOGON", Board::logon_name(handle) + " sent off by the module" + where);
    return;
  }
  switch (attempt.result) {
    case LogonResult::accepted:
      if (!host::channel_in_use(channel_)) return;
      failures_ = 0;
      io_.logged_on(true);
      board_.audit("LOGON", "'" + my_handle() + "'" + where);
      io_.write("\nHello, " + my_handle() + ".\n");
      return show_menu();
    // Throttled, on line already, retired and busy count towards the limit just as a wrong
    // password does, since all go through refuse_logon(). A caller sent off by the module is asked
    // for a handle again without being counted.
    case LogonResult::throttled: return refuse_logon(throttled_text(attempt) + "\n");
    case LogonResult::on_line_already: return refuse_logon("That user is on line already.\n");
    case LogonResult::retired:
      board_.audit("LOGON REFUSED", "retired handle " + Board::logon_name(handle) + where);
      return refuse_logon("The handle " + handle +
                          " was replaced by a handle change. Please log on under your new handle.\n");
    case LogonResult::busy: return refuse_logon("The board cannot take your logon on this line now.\n");
    case LogonResult::sent_off:  // and the module has said why, but left the line open
      board_.audit("LOGON", Board::logon_name(handle) + " sent off by the module" + where);
      return ask_handle();
    case LogonResult::refused:
      board_.audit("LOGON REFUSED", Board::logon_name(handle) + where);
      return refuse_logon("Unknown handle or wrong password.\n");
  }
}

void TerminalDialogue::refuse_logon(std::string_view why) {
  io_.write(why);
  // Counts first, then compares: the first two refusals lead back to the handle prompt, the third
  // makes failures_ 3 and closes. The state is set before close(), so held lines are discarded
  // rather than taken as new handles.
  if (++failures_ >= kMaxLogonFailures) {
    io_.write("Too many tries. Goodbye.\n");
    state_ = State::closed;
    io_.close();
    return;
  }
  ask_handle();
}

void TerminalDialogue::show_menu() {
  state_ = State::menu;
  io_.write(kMenu);
  io_.write(balance_text(balance_on(channel_)) + "\n");
  // The price line is left out when there is no quote for this caller.
  if (const std::optional<ChangeQuote> quote = quote_own_change(channel_)) io_.write(price_text(*quote) + "\n");
  io_.write("Choice: ");
}

void TerminalDialogue::page_then_menu(std::string text) {
  // The state does not change while the text is paged; the callback sets it to `menu` through
  // show_menu().
  pager_.show({std::move(text)}, io_.screen_height(), [this] { show_menu(); });
}

void TerminalDialogue::menu_choice(const std::string& line) {
  if (trimmed(line).empty()) {
    io_.write("Choice: ");
  } else if (is_word(line, "change") || is_word(line, "enter")) {  // ENTER: the word the menu had before
    // Set before the call, because engine events arrive inside it: exited_module() shows the menu
    // only in state `module`, so a module that leaves at once would otherwise bring no menu back.
    state_ = State::module;
    host::enter_module(channel_);
  } else if (is_word(line, "read")) {
    read_mail();
  } else if (is_word(line, "send")) {
    start_mail();
  } else if (is_word(line, "who")) {
    who();
  } else if (is_word(line, "off")) {
    log_off();
  } else if (is_word(line, "help") || trimmed(line) == "?") {
    // The state stays `menu` throughout, so only the prompt is written again after the help, not
    // the whole menu.
    pager_.show({std::string(kHelp)}, io_.screen_height(), [this] { io_.write("Choice: "); });
  } else {
    io_.write("Type CHANGE, READ, SEND, WHO, OFF or HELP (or their first letters).\n");
    show_menu();
  }
}

bool TerminalDialogue::gather(std::string_view text) {
  if (!gathered_) return false;
  *gathered_ += text;
  return true;
}

void TerminalDialogue::write_gathered() {
  if (!gathered_) return;
  // The text is moved out and gathering ended before the write. A second call finds nothing to do,
  // so the event handlers and module_line() can each call this without writing the text twice.
  const std::string text = std::exchange(*gathered_, {});
  gathered_.reset();
  io_.write(text);
}

void TerminalDialogue::module_line(const std::string& line) {
  // Both are read before the line is sent, because send_line() may carry out the change; the
  // charge is worked out from the balances before and after it.
  const Balance before = balance_on(channel_);
  const bool replaced_before = host::handle_replaced_on(channel_);
  gathered_.emplace();
  host::send_line(channel_, line);
  // A re-log, an exit or a hang-up inside send_line() has already written the text and reset
  // gathered_. Nothing may be added then, and gathered_ must not be dereferenced.
  if (!gathered_ || !host::channel_in_use(channel_)) return write_gathered();
  std::string& text = *gathered_;
  if (host::record_on(channel_).substate == kConfirmingOwnChange && !text.empty()) {
    if (const std::optional<ChangeQuote> quote = quote_own_change(channel_)) {
      // Puts the payment on a line of its own above the prompt. In "Sure?\nY/N: " the last line
      // end is at 5, so the insertion is at 6, just before "Y/N: ". With no line end, npos + 1
      // wraps to 0.
      const size_t prompt = text.rfind('\n') + 1;  // 0 when the text is the prompt alone
      text.insert(prompt, payment_text(*quote) + "\n");
    }
  }
  // True only for the line during which the handle was replaced, so the charge is not shown again
  // on later lines.
  if (!replaced_before && host::handle_replaced_on(channel_)) {
    text += (text.empty() || text.back() == '\n' ? "" : "\n") + charged_text(before, balance_on(channel_)) + "\n";
  }
  write_gathered();
}

void TerminalDialogue::log_off() {
  // The handle is looked up by channel, so it is read for the audit before logoff() gives the
  // channel up.
  board_.audit("LOGOFF", "'" + my_handle() + "' on channel " + std::to_string(channel_));
  io_.write("Goodbye.\n");
  // Closed before logoff(): a hang-up event raised inside that call then returns early in
  // hung_up(), and the connection is closed just once, below, after the goodbye.
  state_ = State::closed;
  host::logoff(channel_);
  io_.close();
}

void TerminalDialogue::relogged() {
  // The changer's own words go out first, so they stand above the new logon prompt.
  write_gathered();
  if (state_ == State::closed) return;
  // The handle changer has just said it logs him on again: this is that
  // logon, under the new handle.
  pager_.clear();
  io_.write("\nLog on with your new handle and your password.\n");
  io_.logged_on(false);
  ask_handle();
}

void TerminalDialogue::exited_module() {
  write_gathered();
  // In any other state, such as `handle` after a re-log or `closed`, the menu must not replace
  // what is already under way.
  if (state_ == State::module) show_menu();
}

void TerminalDialogue::hung_up() {
  // Done even when the dialogue is closed already, so the module's last words are not lost.
  write_gathered();
  if (state_ == State::closed) return;
  pager_.clear();
  state_ = State::closed;
  io_.close();
}

void TerminalDialogue::board_closing() {
  REQUIRES(!call_running() && storage::database_open());
  if (state_ == State::closed) return;
  pager_.clear();
  // Has to come before close(), since it also tells the caller what became of his message, and
  // while the database is still open to take the draft.
  keep_draft();
  io_.write("\n*** The board is going down now. Goodbye. ***\n");
  state_ = State::closed;
  io_.close();
}

}  // namespace host::server
