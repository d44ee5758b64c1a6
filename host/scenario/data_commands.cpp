// data_commands.cpp -- the commands allowed at any time: the clock, the
// module's records (lastchange, alert, registry), the message base (mail,
// mailstub) and status delivery (autodrain, step, drain, deliver).  Before
// `start` the stored records are held until the host is open.
#include "host/mail/mailbase.h"
#include "host/scenario/commands.h"
#include "host/scenario/runner.h"
#include "host/setup/setup_lines.h"
#include "host/setup/setup_store.h"
#include "host/setup/values.h"

namespace scenario {
namespace {

using host::Status;

// The parsers here check a command's argument words while the scenario file is being read and
// leave an Action holding the checked values, which runs later with the Runner. An argument error
// therefore stops the file before anything has run. The stored-record commands share
// parse_stored_line and the clock commands share parse_clock; the others have a parser of their
// own. data_commands hands the whole table to the code that looks commands up.
void set_clock_date(const Date& date) { host::set_date(date.year, date.month, date.day); }
void set_clock_time(const TimeOfDay& time) { host::set_time(time.hour, time.minute, time.second); }

// date and time: READ checks the one word, and the action SETs the clock.
template <typename Value, Status (*read)(const Word&, Value*), void (*set)(const Value&)>
Status parse_clock(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 1, 1);
  // Stays unset when the argument count is wrong; the return below leaves before the lambda could
  // copy it.
  Value value;
  // args[0] may be touched only once the count is known to be good, which is why each step first
  // asks whether the last one succeeded.
  if (s.ok()) s = read(args[0], &value);
  if (!s.ok()) return s;
  *action = [value](Runner&) {
    set(value);
    return Status::Ok();
  };
  return Status::Ok();
}

// mailstub search=N copy=M sets the answers of 0 (and ends copyfail);
// mailstub copyfail makes every copy fail.
Status parse_mailstub(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 1, 2);
  if (!s.ok()) return s;
  // The word copyfail is accepted only on its own. Next to another argument it reaches the loop
  // below and is refused there as a bad argument.
  if (args.size() == 1 && args[0].text == "copyfail") {
    *action = [](Runner& runner) {
      // Only this member changes, so counts set by an earlier mailstub stay in the runner's copy.
      runner.mail_stub.copy_fails = true;
      set_mail_stub(runner.mail_stub);
      return Status::Ok();
    };
    return Status::Ok();
  }
  // A count that is not given is 0, not its former value: after `search=3 copy=2`, a plain
  // `copy=5` leaves search at 0.
  long long counts[2] = {0, 0};
  bool seen[2] = {false, false};
  for (const Word& word : args) {
    std::string key, value;
    const int which = !split_key_value(word, &key, &value) ? -1 : key == "search" ? 0 : key == "copy" ? 1 : -1;
    // The test for -1 must come first, since it keeps seen from being indexed with it. A repeated
    // key, as in `copy=1 copy=2`, is refused too.
    if (which < 0 || seen[which])
      return Status::Error("bad mailstub argument '" + word.text + "' (search=N copy=M, or copyfail)");
    seen[which] = true;
    // The upper limit of 1000000 also makes the later casts from long long to int lossless.
    s = read_int(Word{value, false, false}, 0, 1000000, key, &counts[which]);
    if (!s.ok()) return s;
  }
  *action = [counts](Runner& runner) {
    runner.mail_stub = MailStub{static_cast<int>(counts[0]), static_cast<int>(counts[1]), false};
    set_mail_stub(runner.mail_stub);
    return Status::Ok();
  };
  return Status::Ok();
}

// The switch is read by perform after the action has run, so once the host is started, `autodrain
// on` already delivers what was queued before it.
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
    // Delivers one status at most. The result is dropped, so a step with nothing queued still
    // succeeds.
    if (runner.started()) host::deliver_next_status();
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_drain(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 0, 0);
  if (!s.ok()) return s;
  *action = [](Runner& runner) {
    // started() is asked first so that the host is not called before `start`. The queue is asked
    // again after each delivery, so statuses queued by a delivery are drained as well.
    while (runner.started() && host::deliver_next_status()) {
    }
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_deliver(const std::vector<Word>& args, ParseContext* context, Action* action) {
  // This is the reader's view of whether `start` came earlier in the file, not the runner's state,
  // so the mistake is found before any step runs.
  if (!context->started) return Status::Error("deliver before start: there is no module to deliver to");
  Status s = expect_arg_count(args, 2, 2);
  int channel = 0;
  long long code = 0;
  if (s.ok()) s = read_channel(args[0], *context, &channel);
  // The whole int range is allowed, negative codes included, so the cast in the action keeps the
  // value.
  if (s.ok()) s = read_int(args[1], INT32_MIN, INT32_MAX, "status", &code);
  if (!s.ok()) return s;
  *action = [channel, code](Runner&) {
    host::deliver_status(channel, static_cast<int>(code));
    return Status::Ok();
  };
  return Status::Ok();
}

// For the stored records, the template arguments name the line type, the function that reads it
// and the function that stores it.
const CommandEntry kDataCommands[] = {
    {"date", Phase::any_time, true, parse_clock<Date, read_date, set_clock_date>},
    {"time", Phase::any_time, true, parse_clock<TimeOfDay, read_time, set_clock_time>},
    {"lastchange", Phase::any_time, true, parse_stored_line<LastChangeLine, read_lastchange_line, store_last_change>},
    {"alert", Phase::any_time, true, parse_stored_line<AlertLine, read_alert_line, store_alert>},
    {"registry", Phase::any_time, true, parse_stored_line<RegistryLine, read_registry_line, store_registry>},
    {"mail", Phase::any_time, true, parse_stored_line<MailLine, read_mail_line, store_mail>},
    {"mailstub", Phase::any_time, true, parse_mailstub},
    {"autodrain", Phase::any_time, false, parse_autodrain},
    {"step", Phase::any_time, false, parse_step},
    {"drain", Phase::any_time, false, parse_drain},
    {"deliver", Phase::any_time, false, parse_deliver},
};

}  // namespace

std::span<const CommandEntry> data_commands() { return kDataCommands; }

}  // namespace scenario
