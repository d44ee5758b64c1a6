// session_commands.cpp -- `start`, `shutdown` and what users do on their
// channels once the module runs: logons, channel flags and state, the
// terminal (enter, send), client requests (agent), hang-ups and account
// deletion.
#include <algorithm>
#include <optional>
#include <string>

#include "host/api/host_services.h"
#include "host/scenario/commands.h"
#include "host/scenario/known_passwords.h"
#include "host/scenario/runner.h"
#include "host/setup/values.h"

namespace scenario {
namespace {

using host::Status;

// Must equal the recorder's kFieldSize, which splits a 60-byte change body at byte 30 to show old
// and new.
constexpr size_t kChangeField = 30;

Status parse_start(const std::vector<Word>& args, ParseContext* context, Action* action) {
  // `start` is listed as Phase::any_time, so check_phase() lets a second one through and it has to
  // be caught here.
  if (context->started) return Status::Error("start given twice");
  Status s = expect_arg_count(args, 0, 0);
  if (!s.ok()) return s;
  // Changes the phase for the rest of the reading: from the next line on, setup commands are
  // rejected and those needing the module are accepted. The host itself opens only when the action
  // runs.
  context->started = true;
  *action = [](Runner& runner) { return runner.start(); };
  return Status::Ok();
}

Status parse_shutdown(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 0, 0);
  if (!s.ok()) return s;
  *action = [](Runner& runner) {
    // The runner remembers this, so finish() later closes the host without shutting the module
    // down a second time.
    runner.shutdown();
    return Status::Ok();
  };
  return Status::Ok();
}

// What a logon that did not go on line shows.  A refused password is
// reported by the host itself; an unknown handle is refused here.
Status report_logon(Runner& runner, int channel, host::Logon outcome) {
  switch (outcome) {
    case host::Logon::accepted:
    case host::Logon::denied:
    case host::Logon::stale:  // answered only by logon_checked(), which the runner does not use
      return Status::Ok();
    case host::Logon::no_account:
    case host::Logon::retired:
      // Goes through the recorder as an event, just as the host's own refusals do, so output still
      // pending is written before the `denied` line. The step itself succeeds, and the file can
      // expect the refusal.
      runner.recorder().take({.kind = host::Event::Kind::denied, .channel = channel});
      return Status::Ok();
    case host::Logon::on_line:  // only on_line_outcome answers it
    // Unlike a refused logon, this is an error of the step and not an event that a `>` line could
    // match.
    case host::Logon::busy: return Status::Error("channel " + std::to_string(channel) + " already has a user on line");
  }
  return Status::Ok();
}

// A logon or connect on a channel whose user is still leaving makes the
// file malformed: the channel is not free until his statuses are delivered.
Status refuse_if_leaving(Runner& runner, std::string_view command, int channel) {
  if (!host::channel_leaving(channel)) return Status::Ok();
  // The error alone would count as an ordinary failure; the mark makes it a fault of the file.
  runner.set_malformed();
  return Status::Error(std::string(command) + ": channel " + std::to_string(channel) +
                       " is not free: its user leaves once the statuses queued for it are delivered");
}

Status parse_logon(const std::vector<Word>& args, ParseContext* context, Action* action) {
  Status s = expect_arg_count(args, 2, 3);
  int channel = 0;
  std::string handle;
  // Each reader runs only while s is ok, so the first error is the one returned, and args is
  // indexed only after its count was accepted. The other parse functions follow the same pattern.
  if (s.ok()) s = read_channel(args[0], *context, &channel);
  if (s.ok()) s = read_handle(args[1], &handle);
  if (!s.ok()) return s;
  // Keeps a missing password apart from an empty one: `""` is passed on as typed, while leaving
  // the argument out selects the known password for the handle.
  const std::optional<std::string> typed = args.size() == 3 ? std::optional<std::string>(args[2].text) : std::nullopt;
  *action = [channel, handle, typed](Runner& runner) {
    // Has to be asked when the action runs, because whether the channel is still being left
    // depends on the steps before it.
    Status free = refuse_if_leaving(runner, "logon", channel);
    if (!free.ok()) return free;
    const std::string password = typed ? *typed : known_password(handle);
    return report_logon(runner, channel, host::logon(channel, handle, password));
  };
  return Status::Ok();
}

Status parse_connect(const std::vector<Word>& args, ParseContext* context, Action* action) {
  Status s = expect_arg_count(args, 2, 2);
  int channel = 0;
  std::string handle;
  if (s.ok()) s = read_channel(args[0], *context, &channel);
  if (s.ok()) s = read_handle(args[1], &handle);
  if (!s.ok()) return s;
  *action = [channel, handle](Runner& runner) {
    Status free = refuse_if_leaving(runner, "connect", channel);
    if (!free.ok()) return free;
    // No password is involved here, but the outcomes are reported as for `logon`, so an unknown
    // handle also shows as `denied`.
    return report_logon(runner, channel, host::connect(channel, handle));
  };
  return Status::Ok();
}

Status parse_flag(const std::vector<Word>& args, ParseContext* context, Action* action) {
  Status s = expect_arg_count(args, 3, 3);
  int channel = 0;
  long long bit = 0;
  bool on = false;
  if (s.ok()) s = read_channel(args[0], *context, &channel);
  // The limit of 31 keeps the shift below within the 32 bits of the mask.
  if (s.ok()) s = read_int(args[1], 0, 31, "bit", &bit);
  if (s.ok()) s = read_switch(args[2], "on", "off", &on);
  if (!s.ok()) return s;
  const uint32_t mask = 1u << bit;
  *action = [channel, mask, on](Runner&) {
    // Looked up when the action runs; at parse time the host isn't open yet. The lambda therefore
    // captures the channel number and not a record.
    user* record = usroff(channel);
    // Only the chosen bit changes. With bit 4 the mask is 0x10: `on` turns 0x03 into 0x13, and
    // `off` turns 0x13 back into 0x03.
    record->flags = on ? (record->flags | mask) : (record->flags & ~mask);
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_state(const std::vector<Word>& args, ParseContext* context, Action* action) {
  Status s = expect_arg_count(args, 2, 2);
  int channel = 0;
  long long state = 0;
  if (s.ok()) s = read_channel(args[0], *context, &channel);
  // Limiting the value to the 32-bit range here means the cast in the action can't change it.
  if (s.ok()) s = read_int(args[1], INT32_MIN, INT32_MAX, "channel state", &state);
  if (!s.ok()) return s;
  *action = [channel, state](Runner&) {
    usroff(channel)->channel_state = static_cast<int32_t>(state);
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_refuse(const std::vector<Word>& args, ParseContext* context, Action* action) {
  Status s = expect_arg_count(args, 2, 2);
  int channel = 0;
  bool on = false;
  if (s.ok()) s = read_channel(args[0], *context, &channel);
  if (s.ok()) s = read_switch(args[1], "on", "off", &on);
  if (!s.ok()) return s;
  *action = [channel, on](Runner&) {
    host::set_refuse_inject(channel, on);
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_enter(const std::vector<Word>& args, ParseContext* context, Action* action) {
  Status s = expect_arg_count(args, 1, 1);
  int channel = 0;
  if (s.ok()) s = read_channel(args[0], *context, &channel);
  if (!s.ok()) return s;
  *action = [channel](Runner&) {
    host::enter_module(channel);
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_send(const std::vector<Word>& args, ParseContext* context, Action* action) {
  Status s = expect_arg_count(args, 2, 2);
  int channel = 0;
  if (s.ok()) s = read_channel(args[0], *context, &channel);
  if (!s.ok()) return s;
  const std::string line = args[1].text;
  // Checked while reading, so a line that is too long stops the file before any step has run. The
  // longest accepted line has INPUT_SIZE - 1 bytes.
  if (line.size() >= INPUT_SIZE) return Status::Error("line longer than " + std::to_string(INPUT_SIZE - 1) + " bytes");
  *action = [channel, line](Runner&) {
    host::send_line(channel, line);
    return Status::Ok();
  };
  return Status::Ok();
}

// The client's string form of one change field: the text, cut at the
// field's size, then zeros.
std::string client_field(const std::string& text) {
  // `abc` becomes 3 bytes and 27 zeros. A text of 30 bytes or more fills the field and leaves no
  // closing zero, which field_text() allows for when it reads the field back.
  std::string field = text.substr(0, std::min(text.size(), kChangeField));
  field.resize(kChangeField, '\0');
  return field;
}

// The number of arguments picks the request: two make a read, three a write with a raw hex body,
// four a write built from the old and new texts.
Status parse_agent(const std::vector<Word>& args, ParseContext* context, Action* action) {
  Status s = expect_arg_count(args, 2, 4);
  int channel = 0;
  if (s.ok()) s = read_channel(args[0], *context, &channel);
  if (!s.ok()) return s;
  const std::string name = args[1].text;
  if (args.size() == 2) {
    *action = [channel, name](Runner& runner) {
      bool answered = false;
      host::agent_read(channel, name, &answered);
      // Answers reach the recorder as events of their own; when none came there is nothing to
      // render, so the runner adds this line to make the silence visible to an expectation.
      if (!answered) runner.recorder().add("reply " + std::to_string(channel) + " none");
      return Status::Ok();
    };
    return Status::Ok();
  }
  std::string body;
  if (args.size() == 4) {
    // The old text comes first, and both fields have full size, so the body is 60 bytes whatever
    // the lengths of the texts.
    body = client_field(args[2].text) + client_field(args[3].text);
  } else {
    // The hex form is passed on as read, with no padding or cutting here, so it can carry bytes
    // that the text form can't, such as data after a zero.
    s = read_hex_body(args[2], &body);
    if (!s.ok()) return Status::Error(s.message() + " (a write takes \"OLD\" \"NEW\" or hex:HH...)");
  }
  *action = [channel, name, body](Runner& runner) {
    bool answered = false;
    host::agent_write(channel, name, body, &answered);
    if (!answered) runner.recorder().add("reply " + std::to_string(channel) + " none");
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_logoff(const std::vector<Word>& args, ParseContext* context, Action* action) {
  Status s = expect_arg_count(args, 1, 1);
  int channel = 0;
  if (s.ok()) s = read_channel(args[0], *context, &channel);
  if (!s.ok()) return s;
  *action = [channel](Runner&) {
    // The user may still be leaving after this returns; a `logon` or `connect` on the channel is
    // refused until host::channel_leaving() says otherwise.
    host::logoff(channel);
    return Status::Ok();
  };
  return Status::Ok();
}

// Works on an account rather than a channel, so there is no channel number to check and the
// context goes unused.
Status parse_delete(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 1, 1);
  std::string handle;
  if (s.ok()) s = read_handle(args[0], &handle);
  if (!s.ok()) return s;
  *action = [handle](Runner&) {
    host::delete_account(handle);
    return Status::Ok();
  };
  return Status::Ok();
}

// The phase in each entry is enforced by check_phase() before the parse function is called, so the
// functions here needn't test it; `start` is the exception and checks for itself.
const CommandEntry kSessionCommands[] = {
    {"start", Phase::any_time, false, parse_start},      {"shutdown", Phase::after_start, false, parse_shutdown},
    {"logon", Phase::after_start, false, parse_logon},   {"connect", Phase::after_start, false, parse_connect},
    {"flag", Phase::after_start, false, parse_flag},     {"state", Phase::after_start, false, parse_state},
    {"refuse", Phase::after_start, false, parse_refuse}, {"enter", Phase::after_start, false, parse_enter},
    {"send", Phase::after_start, false, parse_send},     {"agent", Phase::after_start, false, parse_agent},
    {"logoff", Phase::after_start, false, parse_logoff}, {"delete", Phase::after_start, false, parse_delete},
};

}  // namespace

// The span refers to a static array, so the entry pointers that steps keep stay valid for the
// whole run.
std::span<const CommandEntry> session_commands() { return kSessionCommands; }

}  // namespace scenario
