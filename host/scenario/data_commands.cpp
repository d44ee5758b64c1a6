// data_commands.cpp -- the commands allowed at any time: the clock, the
// module's records (lastchange, alert, registry), the message base (mail,
// mailstub) and status delivery (autodrain, step, drain, deliver).  Before
// `start` the stored records are held until the host is open.
#include <cstring>

#include "host/mail/mailbase.h"
#include "host/scenario/commands.h"
#include "host/scenario/runner.h"
#include "host/scenario/values.h"
#include "host/storage/datafiles.h"

namespace scenario {
namespace {

using host::Status;

constexpr int kLastChangeSize = 32;
constexpr int kAlertSize = 92;
constexpr int kRegistrySize = 1002;
constexpr size_t kHandleField = 30;
constexpr long long kLargestMailText = 64 << 20;

// Puts TEXT at OFFSET of RECORD (the field was checked to fit).
void put_text(std::string* record, size_t offset, const std::string& text) {
  record->replace(offset, text.size(), text);
}

void put_date(std::string* record, size_t offset, const Date& date) {
  const uint16_t packed = pack_date(date);
  (*record)[offset] = static_cast<char>(packed & 0xFF);
  (*record)[offset + 1] = static_cast<char>(packed >> 8);
}

Status parse_date_command(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 1, 1);
  Date date;
  if (s.ok()) s = read_date(args[0], &date);
  if (!s.ok()) return s;
  *action = [date](Runner&) {
    host::set_date(date.year, date.month, date.day);
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_time_command(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 1, 1);
  TimeOfDay time;
  if (s.ok()) s = read_time(args[0], &time);
  if (!s.ok()) return s;
  *action = [time](Runner&) {
    host::set_time(time.hour, time.minute, time.second);
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_lastchange(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 2, 2);
  std::string handle;
  Date date;
  if (s.ok()) s = read_handle(args[0], &handle);
  if (s.ok()) s = read_date(args[1], &date);
  if (!s.ok()) return s;
  std::string record(kLastChangeSize, '\0');
  put_text(&record, 0, handle);
  put_date(&record, kHandleField, date);
  *action = [record](Runner&) { return host::storage::put_record("nuvlstdt.dat", kLastChangeSize, record); };
  return Status::Ok();
}

Status parse_alert(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 4, 4);
  std::string handles[3];
  Date date;
  for (int i = 0; s.ok() && i < 3; ++i) s = read_handle(args[i], &handles[i]);
  if (s.ok()) s = read_date(args[3], &date);
  if (!s.ok()) return s;
  std::string record(kAlertSize, '\0');
  for (int i = 0; i < 3; ++i) put_text(&record, i * kHandleField, handles[i]);
  put_date(&record, 3 * kHandleField, date);
  *action = [record](Runner&) { return host::storage::put_record("nuvalert.dat", kAlertSize, record); };
  return Status::Ok();
}

Status parse_registry(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 2, 2);
  std::string handle;
  if (s.ok()) s = read_handle(args[0], &handle);
  if (!s.ok()) return s;
  const std::string& text = args[1].text;
  if (text.size() > kRegistrySize - kHandleField)
    return Status::Error("registry text longer than " + std::to_string(kRegistrySize - kHandleField) + " bytes");
  std::string record(kRegistrySize, '\0');
  put_text(&record, 0, handle);
  put_text(&record, kHandleField, text);
  *action = [record](Runner&) { return host::storage::put_record("galreg2.dat", kRegistrySize, record); };
  return Status::Ok();
}

// A recognisable text of SIZE bytes for `mail ... size=N`.
std::string text_of_size(size_t size) {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

Status parse_mail(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 3, 5);
  std::string to, from;
  if (s.ok()) s = read_handle(args[0], &to);
  if (s.ok()) s = read_handle(args[1], &from);
  if (!s.ok()) return s;
  const std::string subject = args[2].text;
  std::string text;
  bool text_given = false, size_given = false;
  for (size_t i = 3; i < args.size(); ++i) {
    std::string key, value;
    if (!args[i].quoted && split_key_value(args[i], &key, &value) && key == "size" && !size_given) {
      long long size = 0;
      s = read_int(Word{value, false, false}, 0, kLargestMailText, "mail size", &size);
      if (!s.ok()) return s;
      text = text_of_size(static_cast<size_t>(size));
      size_given = true;
    } else if (i == 3) {
      text = args[i].text;
      text_given = true;
    } else {
      return Status::Error("bad mail argument '" + args[i].text + "'");
    }
  }
  if (text_given && size_given) return Status::Error("mail takes a TEXT or size=N, not both");
  *action = [to, from, subject, text](Runner&) { return host::mail::add_message(to, from, subject, text); };
  return Status::Ok();
}

// mailstub search=N copy=M sets the answers of 0 (and ends copyfail);
// mailstub copyfail makes every copy fail.
Status parse_mailstub(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 1, 2);
  if (!s.ok()) return s;
  if (args.size() == 1 && args[0].text == "copyfail") {
    *action = [](Runner& runner) {
      runner.mail_stub.copy_fails = true;
      host::mail::set_stub(runner.mail_stub);
      return Status::Ok();
    };
    return Status::Ok();
  }
  long long counts[2] = {0, 0};
  bool seen[2] = {false, false};
  for (const Word& word : args) {
    std::string key, value;
    const int which = !split_key_value(word, &key, &value) ? -1 : key == "search" ? 0 : key == "copy" ? 1 : -1;
    if (which < 0 || seen[which])
      return Status::Error("bad mailstub argument '" + word.text + "' (search=N copy=M, or copyfail)");
    seen[which] = true;
    s = read_int(Word{value, false, false}, 0, 1000000, key, &counts[which]);
    if (!s.ok()) return s;
  }
  *action = [counts](Runner& runner) {
    runner.mail_stub = host::mail::Stub{static_cast<int>(counts[0]), static_cast<int>(counts[1]), false};
    host::mail::set_stub(runner.mail_stub);
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_autodrain(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 1, 1);
  bool on = true;
  if (s.ok()) s = read_switch(args[0], "on", "off", &on);
  if (!s.ok()) return s;
  *action = [on](Runner& runner) {
    runner.autodrain = on;
    return Status::Ok();
  };
  return Status::Ok();
}

// step and drain: before `start` no status can be queued, so they do nothing.
Status parse_step(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 0, 0);
  if (!s.ok()) return s;
  *action = [](Runner& runner) {
    if (runner.started()) host::deliver_next_status();
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_drain(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 0, 0);
  if (!s.ok()) return s;
  *action = [](Runner& runner) {
    while (runner.started() && host::deliver_next_status()) {
    }
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_deliver(const std::vector<Word>& args, ParseContext* context, Action* action) {
  if (!context->started) return Status::Error("deliver before start: there is no module to deliver to");
  Status s = expect_arg_count(args, 2, 2);
  int channel = 0;
  long long code = 0;
  if (s.ok()) s = read_channel(args[0], *context, &channel);
  if (s.ok()) s = read_int(args[1], INT32_MIN, INT32_MAX, "status", &code);
  if (!s.ok()) return s;
  *action = [channel, code](Runner&) {
    host::deliver_status(channel, static_cast<int>(code));
    return Status::Ok();
  };
  return Status::Ok();
}

const CommandSpec kDataCommands[] = {
    {"date", Phase::any_time, true, parse_date_command},
    {"time", Phase::any_time, true, parse_time_command},
    {"lastchange", Phase::any_time, true, parse_lastchange},
    {"alert", Phase::any_time, true, parse_alert},
    {"registry", Phase::any_time, true, parse_registry},
    {"mail", Phase::any_time, true, parse_mail},
    {"mailstub", Phase::any_time, true, parse_mailstub},
    {"autodrain", Phase::any_time, false, parse_autodrain},
    {"step", Phase::any_time, false, parse_step},
    {"drain", Phase::any_time, false, parse_drain},
    {"deliver", Phase::any_time, false, parse_deliver},
};

}  // namespace

std::span<const CommandSpec> data_commands() { return kDataCommands; }

}  // namespace scenario
