// terminal_dialogue.h -- INTERNAL. The dialogue of one terminal caller: logon
// (handle, then password unechoed), new-user sign-up, the host menu and its
// help screen, the module, mail and the list of users on line.  The menu
// word CHANGE enters the module; ENTER, the word it had before, still does.
//
// States and what moves between them:
//
//   handle --name--> password --accepted--> menu --CHANGE--> module
//     |  ^                |                  ^  |              |
//     |  +---refused------+                  |  +--READ, WHO,  | the module
//     |  +---re-logged (status 241) ---------|--------HELP-----+ answers 0:
//     NEW --> new_handle --> new_password --> new_again --> menu   back to menu
//                                 menu --SEND--> mail_to --> mail_subject
//                                        --> mail_text --"."--> menu
//                                 menu --READ--> mail_more --q/last page--> menu
//
// While a long text is paged ("More? (Y/n/q)", terminal_pager.h) typed
// lines answer the pager, whatever the state; the state goes on after it.
// A re-log (status 241, the handle changed) brings any state back to
// `handle`; a hang-up (bye, disconnect, OFF) ends the dialogue: `closed`.
// When the board goes down the caller hears so, a message he was writing
// is kept in his own mailbox as a draft (or he hears that it is lost), and
// the dialogue is `closed`.
// While a password is hashed (a logon, a sign-up) the dialogue is
// `checking`: lines typed meanwhile are held and taken once the answer has
// come, in the state it leads to.
// The dialogue talks to the engine only from line(); the engine's events
// reach it through the Board and only write text and change the state.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/api/host_services.h"
#include "host/base/status.h"
#include "host/server/logon/logon_attempt.h"
#include "host/server/terminal/terminal_pager.h"

namespace host::server {

class Board;

// What the dialogue needs of its connection.
class TerminalIO {
 public:
  virtual ~TerminalIO() = default;
  virtual void write(std::string_view text) = 0;  // plain text, LF line ends
  virtual void set_echo(bool on) = 0;
  virtual void close() = 0;                 // after what was written
  virtual std::string address() const = 0;  // the caller's address
  virtual int screen_height() const = 0;    // rows of his window
  virtual int screen_width() const = 0;     // columns of his window
  // The caller has logged on (true) or is back at the logon prompt (false).
  virtual void logged_on(bool on) = 0;
};

// A logon the caller made before the line opened (an SSH caller's user name
// and password): the dialogue takes it as if typed at its prompts.
struct GivenLogon {
  std::string handle;  // empty: none given
  std::string password;
};

class TerminalDialogue {
 public:
  TerminalDialogue(Board& board, TerminalIO& io, int channel) : board_(board), io_(io), channel_(channel), pager_(io) {}

  // The caller is connected: greets him and asks for his handle -- or, with
  // GIVEN, logs him on as if he had typed its handle and password (NEW:
  // begins the sign-up).
  void begin(GivenLogon given = {});
  // The caller typed LINE.  REQUIRES: no host call is running.
  void line(const std::string& line);

  // The caller's side of the connection has ended (what he typed before
  // has been given to line()).  True: close now.  False: a password is
  // being checked; the lines typed before it are taken once it has come
  // back, and then the dialogue closes the connection itself.
  bool end_of_input();

  // Engine events for the channel (called inside host calls).
  void relogged();
  void exited_module();
  void hung_up();
  // The board goes down: goodbye, the draft kept, the connection closed.
  // REQUIRES: no host call is running; the host is still open.
  void board_closing();
  bool closed() const { return state_ == State::closed; }
  // While a line of the caller's is in the handle changer, the text it
  // shows is gathered here (true: TEXT taken), so that the dialogue can add
  // the price before its confirmation prompt and the charge after a change.
  bool gather(std::string_view text);

 private:
  enum class State {
    handle,
    password,
    new_handle,
    new_password,
    new_again,
    menu,
    module,
    mail_to,
    mail_subject,
    mail_text,
    mail_more,
    checking,
    closed
  };

  void ask_handle();
  void ask_new_handle();
  void ask_password(std::string_view prompt, State next);
  // Starts the logon; logon_answered() takes its outcome.
  void log_on(const std::string& handle, const std::string& password);
  void logon_answered(const std::string& handle, const std::string& where, const LogonAttempt& attempt);
  // Is the dialogue still there to be answered (not destroyed, not closed)?
  // For the completions of password checks.
  std::function<bool()> still_there();
  // Takes the lines held while a password was checked.
  void take_held_lines();
  void refuse_logon(std::string_view why);
  void show_menu();
  // The caller's LINE to the handle changer, with what the board adds to
  // its texts: the price at its confirmation, the charge once made.
  void module_line(const std::string& line);
  // Writes what was gathered from the changer so far, and gathers no more.
  void write_gathered();
  void menu_choice(const std::string& line);
  // Pages TEXT, then shows the menu.
  void page_then_menu(std::string text);
  void log_off();

  // Sign-up (terminal_dialogue_signup.cpp).
  void signup_handle(const std::string& line);
  void signup_password(const std::string& line);
  void signup_again(const std::string& line);
  // The account asked for was made (S ok) or not.
  void signup_made(const std::string& password, const Status& s);

  // Mail and who (terminal_dialogue_mail.cpp).  Mail is read a screenful at a time:
  // show_page() writes what fits above a "More?" prompt and waits.
  void read_mail();
  // What an empty mailbox reads as: "You have no mail.", or, when mail is
  // held under handles the caller had before (held_mail.h), where it waits
  // and that the sysop can move it.
  std::string no_mail_text();
  void show_page();
  void mail_more(const std::string& line);
  // Has the mailbox a message after the one last shown (within the read)?
  bool more_mail() const;
  // SEND: asks for the recipient, unless the caller has sent his most for
  // the hour.
  void start_mail();
  void mail_to(const std::string& line);
  void mail_subject(const std::string& line);
  void mail_text(const std::string& line);
  // Keeps the message being written as a draft in the writer's own mailbox
  // and tells him; nothing when none is being written.
  void keep_draft();
  void who();

  std::string my_handle() const;

  Board& board_;
  TerminalIO& io_;
  const int channel_;
  State state_ = State::handle;
  int failures_ = 0;                     // refused logons on this connection
  std::string handle_;                   // the handle being logged on or signed up
  std::string password_;                 // the new user's first password entry; cleared after use
  std::deque<std::string> held_lines_;   // typed while `checking`
  std::optional<std::string> gathered_;  // the changer's texts during module_line
  bool input_ended_ = false;             // close once nothing is held
  // Expires with the session: a password check that comes back later finds
  // nobody to answer.
  std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
  std::string draft_to_, draft_subject_, draft_text_;
  int draft_lines_ = 0;
  // The mail being read: lines of the current message not shown yet, the
  // last message taken, the last one there was when reading began.
  std::deque<std::string> page_lines_;
  int64_t read_after_ = 0, read_up_to_ = 0;
  long long read_number_ = 0, read_total_ = 0;
  TerminalPager pager_;
};

}  // namespace host::server
