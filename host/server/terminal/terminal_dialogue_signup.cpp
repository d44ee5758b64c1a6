// terminal_dialogue_signup.cpp -- new-user sign-up at the terminal: a handle and a
// password under the rules of signup_rules.h (the handle unused and not
// reserved), the password typed twice unechoed.  Whether the handle is free
// is told only once both are given, and counts as a sign-up.
#include <string>

#include "host/server/board/board.h"
#include "host/server/logon/signup_rules.h"
#include "host/server/terminal/terminal_dialogue.h"

namespace host::server {

// First of three steps, each run by the next typed line: handle, password, password again. A blank
// line gives up and returns to ask_handle(). A handle that breaks the rules comes back empty with
// the reason in why, and the state stays, so the next line is a new try.
void TerminalDialogue::signup_handle(const std::string& line) {
  if (line.find_first_not_of(' ') == std::string::npos) return ask_handle();
  std::string why;
  const std::string handle = new_handle_from(line, &why);
  if (handle.empty()) {
    io_.write(why + "\n");
    io_.write("Choose a handle (3 to 29 characters, empty line to give up): ");
    return;
  }
  handle_ = handle;
  io_.write("Your handle will be " + handle + ", if it is free.\n");
  ask_password("Choose a password: ", State::new_password);
}

void TerminalDialogue::signup_password(const std::string& line) {
  io_.write("\n");
  std::string why;
  if (!acceptable_password(line, &why)) {
    io_.write(why + "\n");
    return ask_password("Choose a password: ", State::new_password);
  }
  // Held only until the second entry is compared with it in signup_again().
  password_ = line;
  ask_password("Type it again: ", State::new_again);
}

void TerminalDialogue::signup_again(const std::string& line) {
  io_.write("\n");
  const std::string password = password_;
  // Cleared before the comparison, so neither outcome leaves it in the dialogue; the local copy
  // serves the rest of the sign-up.
  password_.clear();
  if (line != password) {
    io_.write("The two did not match.\n");
    return ask_password("Choose a password: ", State::new_password);
  }
  io_.set_echo(true);
  std::string why;
  // A throttled caller goes back to the handle prompt, while one whose handle is taken may choose
  // another at once. Only go falls through to making the account.
  switch (check_signup(board_.logon_desk(), io_.address(), handle_, &why)) {
    case SignupCheck::go: break;
    case SignupCheck::throttled:
      board_.audit("SIGN-UP REFUSED", "too many sign-ups from " + io_.address());
      io_.write(why + "\n");
      return ask_handle();
    case SignupCheck::not_free:
      io_.write(why + "\n");
      state_ = State::new_handle;
      io_.write("Choose a handle (3 to 29 characters, empty line to give up): ");
      return;
  }
  state_ = State::checking;
  // The result may come after the dialogue is gone, so alive() is asked before this is used. The
  // password travels along because signup_made() logs the caller on with it.
  make_account(board_.logon_desk(), handle_, password, [this, alive = still_there(), password](const Status& s) {
    if (alive()) signup_made(password, s);
  });
}

void TerminalDialogue::signup_made(const std::string& password, const Status& s) {
  if (!s.ok()) {
    io_.write("Your account could not be made; please try again.\n");
    board_.audit("SIGN-UP FAILED", "'" + handle_ + "': " + s.message());
    // The prompt and its state come first, so that the held lines are taken as answers to it.
    ask_handle();
    return take_held_lines();
  }
  board_.audit("SIGN-UP", "new account '" + handle_ + "'");
  log_on(handle_, password);
}

}  // namespace host::server
