// terminal_dialogue_mail.cpp -- the host menu's mail (read a screenful at a time, send
// within the board's limits) and the list of users on line, for a terminal
// caller.  What another user wrote reaches the terminal without control
// characters, and is stored without them.
#include <algorithm>
#include <ctime>
#include <vector>

#include "host/api/host_services.h"
#include "host/engine/host.h"
#include "host/mail/mailbase.h"
#include "host/server/board/board.h"
#include "host/server/board/held_mail.h"
#include "host/server/terminal/terminal_dialogue.h"
#include "host/server/text/plain_text.h"
#include "host/server/text/typed_text.h"
#include "host/server/text/word_wrap.h"
#include "host/storage/accounts.h"

namespace host::server {
namespace {

// Typed lines, counted in mail_text(): the 200th line is still stored with the message and ends
// it, without a dot.
constexpr int kMaxMailLines = 200;
constexpr size_t kMaxSubject = 60;
// Used by show_page() when the reported screen height is 1 or less, since one row is set aside for
// the prompt and no text would fit.
constexpr int kDefaultRows = 24;
constexpr int kNarrowest = 20;  // columns assumed at the least
constexpr std::string_view kMore = "More? (Y/n/q) ";

// When a message was sent, in the board's local time ("2026-12-22 07:35").
std::string sent_date(int64_t sent) {
  // A zero or negative time stands for a message without a known date, so it isn't shown as a day
  // in 1970 or earlier.
  if (sent <= 0) return "unknown";
  const std::time_t t = static_cast<std::time_t>(sent);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

// The lines a message is shown in, wrapped at word boundaries to WIDTH
// (word_wrap.h), so that a page never holds more than a screenful.
std::deque<std::string> lines_of(const mail::Message& m, long long number, long long total, int width) {
  std::deque<std::string> lines;
  const auto add = [&lines, width](std::string_view line) {
    // One line given here can become several, so the deque counts screen rows rather than lines of
    // the message. show_page() relies on that when it takes one entry per row.
    for (std::string& piece : wrapped_lines(line, width)) lines.push_back(std::move(piece));
  };
  add("");
  add("Message " + std::to_string(number) + " of " + std::to_string(total));
  add("From: " + without_controls(m.from));
  add("To: " + without_controls(m.to));
  add("Date: " + sent_date(m.sent));
  add("Subject: " + without_controls(m.subject));
  add("");
  const std::string text = without_controls(m.text);
  // Without a further newline, find() gives npos and min() turns it into the end of the text. For
  // "a\n\nb" the pieces are "a", "" and "b"; a newline at the very end adds no extra empty line.
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = std::min(text.find('\n', begin), text.size());
    add(std::string_view(text).substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// Both the early check in mail_to() and the final one in mail_text() take their limits from here,
// so they hold the writer to the same rules. The values are placed by position and must follow the
// order of the fields in MailboxLimits.
mail::MailboxLimits mailbox_limits(const BoardSettings& settings) {
  return {settings.mailbox_messages, settings.mail_per_sender_per_day};
}

// Why a message to TO was refused, for its writer.
std::string refusal(mail::Delivery delivery, const std::string& to, const BoardSettings& settings) {
  // Anything other than mailbox_full is explained as the daily limit per writer, so call this only
  // for a delivery that was not stored, and add a case if Delivery gains another reason.
  if (delivery == mail::Delivery::mailbox_full) {
    return "The mailbox of " + to + " is full (" + std::to_string(settings.mailbox_messages) +
           " messages); no mail sent.\n";
  }
  return "You have left " + std::to_string(settings.mail_per_sender_per_day) + " messages in the mailbox of " + to +
         " today, the most one writer may; no mail sent.\n";
}

std::string minutes_text(std::chrono::milliseconds span) {
  // Rounds up, so the caller isn't told to come back too early: 60,001 ms gives 2 minutes. A span
  // of zero would give 0 and is raised to 1.
  const long long minutes = std::max<long long>(1, (span.count() + 59'999) / 60'000);
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

}  // namespace

std::string TerminalDialogue::no_mail_text() {
  std::vector<OldMailbox> old;
  // A failed lookup goes to the audit only; the caller isn't told of it, and reads the plain "no
  // mail" answer if the list is empty.
  if (Status s = old_mailboxes_of(host::account_on(channel_), &old); !s.ok()) {
    board_.audit("MAIL FAILED", "old handles of '" + my_handle() + "': " + s.message());
  }
  if (old.empty()) return "You have no mail.\n";
  std::string text = "You have no mail under this handle, but mail waits under your old handle:\n";
  for (const OldMailbox& box : old) {
    text += "  " + without_controls(box.handle) + ": " + std::to_string(box.messages) +
            (box.messages == 1 ? " message\n" : " messages\n");
  }
  return text + "The sysop can move it to you; please ask him.\n";
}

void TerminalDialogue::read_mail() {
  read_total_ = mail::count_messages_for(my_handle());
  if (read_total_ == 0) {
    io_.write(no_mail_text());
    return show_menu();
  }
  read_after_ = 0;
  // Fixes the end of this reading session: mail that arrives later has a higher id and is left for
  // the next time, so reading comes to an end even while others write.
  read_up_to_ = mail::last_message_id();
  read_number_ = 0;
  // Rows left from an earlier reading would otherwise be shown first, because show_page() empties
  // this queue before it fetches a message.
  page_lines_.clear();
  show_page();
}

// Only asks whether another message exists between read_after_ and read_up_to_. Passing nullptr
// fetches nothing, and the reading position stays where it is.
bool TerminalDialogue::more_mail() const {
  return mail::next_message_for(my_handle(), read_after_, nullptr, read_up_to_);
}

// Fills one screen from page_lines_, fetching the next message whenever the queue runs dry, so a
// short message is followed by the next on the same page. What doesn't fit stays queued for the
// next call. A message is wrapped when it is fetched, so a changed window width takes effect from
// the following message.
void TerminalDialogue::show_page() {
  const int height = io_.screen_height() > 1 ? io_.screen_height() : kDefaultRows;
  const int width = std::max(kNarrowest, io_.screen_width());
  std::string page;
  for (int rows_left = height - 1; rows_left > 0; --rows_left) {  // the last row holds the prompt
    if (page_lines_.empty()) {
      mail::Message message;
      if (!mail::next_message_for(my_handle(), read_after_, &message, read_up_to_)) break;
      // Moves the position on as soon as the message is fetched, not once it is fully shown.
      // Dropping the queued rows is therefore enough to skip to the next message.
      read_after_ = message.id;
      ++read_number_;
      // The total was counted once, at the start, and the number can pass it if the mailbox
      // changed since. With a total of 3, a fourth message shows as "4 of 4".
      page_lines_ = lines_of(message, read_number_, std::max(read_total_, read_number_), width);
    }
    page += page_lines_.front() + "\n";
    page_lines_.pop_front();
  }
  io_.write(page);
  // Looks ahead before prompting, so the caller is not asked for more when nothing is left.
  if (page_lines_.empty() && !more_mail()) return show_menu();
  state_ = State::mail_more;
  io_.write(kMore);
}

void TerminalDialogue::mail_more(const std::string& line) {
  const size_t begin = line.find_first_not_of(' ');
  // Only the first character that isn't a space counts, and an empty or blank line means yes.
  // Setting bit 0x20 makes an ASCII capital small: 'N' (0x4E) becomes 'n' (0x6E).
  const char first = begin == std::string::npos ? 'y' : static_cast<char>(line[begin] | 0x20);
  if (first == 'y') return show_page();
  if (first == 'n') {  // the rest of this message is skipped
    page_lines_.clear();
    if (!more_mail()) return show_menu();
    return show_page();
  }
  if (first == 'q') {
    page_lines_.clear();
    return show_menu();
  }
  // The state and the queued rows are untouched, so the next line answers the same prompt.
  io_.write(std::string("Y (or Return) shows more, N the next message, Q ends reading.\n") + std::string(kMore));
}

void TerminalDialogue::start_mail() {
  const int most = board_.settings().mail_per_hour;
  const auto now = SendRate::Clock::now();
  // Tested before anything is typed, so nobody writes a message that the hourly limit would
  // refuse. A limit of zero or less means none.
  if (most > 0 && board_.send_rate().sent_within_window(my_handle(), now) >= most) {
    io_.write("You have sent " + std::to_string(most) +
              " messages in the last hour, the most the board takes; you can send again in " +
              minutes_text(board_.send_rate().until_next(my_handle(), now)) + ".\n");
    return show_menu();
  }
  state_ = State::mail_to;
  io_.write("Send mail to (handle): ");
}

void TerminalDialogue::mail_to(const std::string& line) {
  const BoardSettings& settings = board_.settings();
  const std::string to = trimmed(line);
  if (to.empty()) {
    io_.write("No mail sent.\n");
    return show_menu();
  }
  std::optional<usracc> account;
  // A name of HANDLE_SIZE or more characters is not looked up; account stays empty and it is
  // answered as an unknown user below. A failed lookup is told apart from a missing user, and ends
  // the sending.
  if (to.size() < HANDLE_SIZE && !storage::find_account(to, &account).ok()) {
    io_.write("The board cannot look " + without_controls(to) + " up now; no mail sent.\n");
    return show_menu();
  }
  if (!account) {
    io_.write("There is no user " + without_controls(to) + ".\nSend mail to (handle, empty line to give up): ");
    // The state is still mail_to, so the next line is taken as another handle.
    return;
  }
  // An early check that spares the writer typing a message with no room for it. It reserves
  // nothing, which is why mail_text() must check again.
  const mail::Delivery room = mail::room_for(account->handle, my_handle(), mailbox_limits(settings));
  if (room != mail::Delivery::stored) {
    io_.write(refusal(room, account->handle, settings));
    return show_menu();
  }
  // Takes the handle as the account has it rather than as it was typed, so delivery and later
  // texts use the stored form.
  draft_to_ = account->handle;
  // If the caller is cut off at the subject prompt, keep_draft() must find no subject here rather
  // than the one of an earlier message.
  draft_subject_.clear();
  state_ = State::mail_subject;
  io_.write("Subject: ");
}

void TerminalDialogue::mail_subject(const std::string& line) {
  // Control characters go first, so a line made only of them and spaces counts as empty.
  const std::string subject = trimmed(without_controls(line));
  if (subject.empty()) {
    io_.write("A message needs a subject.\nSubject: ");
    return;
  }
  draft_subject_ = subject.substr(0, kMaxSubject);
  draft_text_.clear();
  draft_lines_ = 0;
  state_ = State::mail_text;
  io_.write("Type your message; a line with only a dot ends it.\n");
}

void TerminalDialogue::mail_text(const std::string& line) {
  // The dot must be the whole line; " ." or ". " is stored as text.
  if (line != ".") {
    draft_text_ += without_controls(line) + "\n";
    if (++draft_lines_ < kMaxMailLines) return;
    // Sent as it stands: the caller hears so, rather than losing his next line.
    io_.write("That is the longest a message may be (" + std::to_string(kMaxMailLines) + " lines).\n");
  }
  // The limits are checked again where the message is stored: others may
  // have filled the mailbox while this one was written.
  mail::Delivery delivery = mail::Delivery::stored;
  host::Status s = mail::add_message_within(draft_to_, my_handle(), draft_subject_, draft_text_,
                                            mailbox_limits(board_.settings()), &delivery);
  if (!s.ok()) {
    io_.write("The mail could not be sent.\n");
    board_.audit("MAIL FAILED", s.message());
  } else if (delivery != mail::Delivery::stored) {
    io_.write(refusal(delivery, draft_to_, board_.settings()));
  } else {
    io_.write("Mail sent to " + draft_to_ + ".\n");
    // Counted only once the message is stored, so a refused or failed one doesn't use up the
    // writer's hourly allowance.
    board_.send_rate().sent(my_handle(), SendRate::Clock::now());
  }
  draft_text_.clear();
  show_menu();
}

// Saves a half-written message to its writer's own mailbox. It acts only while a subject or text
// is being typed; at the subject prompt the draft has just the recipient and no text.
void TerminalDialogue::keep_draft() {
  if (state_ != State::mail_subject && state_ != State::mail_text) return;
  const std::string subject =
      "Draft to " + draft_to_ + ": " + (draft_subject_.empty() ? "(no subject)" : draft_subject_);
  // Stored with add_message(), which is given no mailbox limits, unlike add_message_within() for
  // sent mail. The prefix counts towards the 60 characters: for a five-letter handle it takes 16
  // and leaves 44 for the subject.
  host::Status s = mail::add_message(my_handle(), my_handle(), subject.substr(0, kMaxSubject), draft_text_);
  if (s.ok()) {
    io_.write("\nYour unfinished message to " + draft_to_ + " is kept in your mailbox as a draft.\n");
  } else {
    board_.audit("MAIL FAILED", "draft of '" + my_handle() + "': " + s.message());
    io_.write("\nYour unfinished message to " + draft_to_ + " could not be kept: it is lost.\n");
  }
  draft_text_.clear();
}

void TerminalDialogue::who() {
  std::string list = "\nOn line now:\n";
  for (int channel = 0; channel < nterms; ++channel) {
    if (!host::channel_in_use(channel)) continue;
    // Read for each channel as the list is built, so the note shows where the user is at that
    // moment.
    const bool in_module = host::record_on(channel).channel_state == CHANNEL_IN_MODULE;
    list += "  " + std::to_string(channel) + "  " + without_controls(host::handle_on(channel)) +
            (in_module ? "  (in the handle changer)" : "") + "\n";
  }
  page_then_menu(std::move(list));
}

}  // namespace host::server
