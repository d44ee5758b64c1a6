// telnet_mail.cpp -- the host menu's mail (read, send) and the list of
// users on line, for a terminal caller.
#include "host/api/host_services.h"
#include "host/engine/host.h"
#include "host/mail/mailbase.h"
#include "host/server/board.h"
#include "host/server/telnet_session.h"
#include "host/storage/accounts.h"

namespace host::server {
namespace {

// Shows a caller his mail and the channels in use, and takes a new message one input line at a
// time. Sending runs through mail_to, mail_subject and mail_text in that order: state_ records
// which step comes next, and the draft_ members hold the message between calls. Reading mail and
// listing users finish within one call. Whether an action succeeds or fails, it ends in
// show_menu().
constexpr int kMaxMailLines = 200;
constexpr size_t kMaxSubject = 60;

}  // namespace

void TerminalSession::read_mail() {
  const std::vector<mail::Message> messages = mail::messages_for(my_handle());
  if (messages.empty()) io_.write("You have no mail.\n");
  for (size_t i = 0; i < messages.size(); ++i) {
    const mail::Message& m = messages[i];
    io_.write("\nMessage " + std::to_string(i + 1) + " of " + std::to_string(messages.size()) + "\nFrom: " + m.from +
              "\nTo: " + m.to + "\nSubject: " + m.subject + "\n\n" + m.text + "\n");
  }
  show_menu();
}

void TerminalSession::mail_to(const std::string& line) {
  std::optional<usracc> account;
  // A name of HANDLE_SIZE or more characters would leave no room for the terminating zero, so it
  // is not looked up and gets the same answer as an unknown user.
  if (!line.empty() && line.size() < HANDLE_SIZE) account = storage::read_account(line);
  if (!account) {
    io_.write(line.empty() ? "No mail sent.\n" : "There is no user " + line + ".\n");
    return show_menu();
  }
  draft_to_ = account->handle;
  state_ = State::mail_subject;
  io_.write("Subject: ");
}

void TerminalSession::mail_subject(const std::string& line) {
  draft_subject_ = line.substr(0, kMaxSubject);
  draft_text_.clear();
  draft_lines_ = 0;
  state_ = State::mail_text;
  io_.write("Type your message; a line with only a dot ends it.\n");
}

void TerminalSession::mail_text(const std::string& line) {
  if (line != ".") {
    draft_text_ += line + "\n";
    if (++draft_lines_ < kMaxMailLines) return;
    // Sent as it stands: the caller hears so, rather than losing his next line.
    io_.write("That is the longest a message may be (" + std::to_string(kMaxMailLines) + " lines).\n");
  }
  host::Status s = mail::add_message(draft_to_, my_handle(), draft_subject_, draft_text_);
  io_.write(s.ok() ? "Mail sent to " + draft_to_ + ".\n" : "The mail could not be sent.\n");
  if (!s.ok()) board_.audit("MAIL FAILED", s.message());
  show_menu();
}

void TerminalSession::who() {
  io_.write("\nOn line now:\n");
  for (int channel = 0; channel < nterms; ++channel) {
    if (!host::channel_in_use(channel)) continue;
    const bool in_module = usroff(channel)->channel_state == CHANNEL_IN_MODULE;
    io_.write("  " + std::to_string(channel) + "  " + uacoff(channel)->handle +
              (in_module ? "  (in the handle changer)" : "") + "\n");
  }
  show_menu();
}

}  // namespace host::server
