// query_commands.cpp -- `show ...`: the stored records, the in-memory
// records of a channel, the module's pending change, the change log and the
// host's memory accounting, each rendered as event lines (see the format of
// scenario files for each line).
#include <cstring>

#include "host/api/host_services.h"
#include "host/mail/mailbase.h"
#include "host/scenario/commands.h"
#include "host/scenario/render.h"
#include "host/scenario/runner.h"
#include "host/services/registration.h"
#include "host/setup/values.h"
#include "host/storage/accounts.h"
#include "host/storage/datafiles.h"

namespace scenario {
namespace {

using host::Status;

// Answers `show` by adding event lines to the runner's recorder, from which they are printed and
// matched like the events of other commands. parse_show picks the query and checks its arguments
// while the file is read; the chosen function looks at the data only when the step runs. For most
// queries missing data is a normal answer ending in `none`, which a scenario can expect, and not a
// failure.
constexpr size_t kField = 30;

// The low byte comes first: bytes 0x34 0x12 give 0x1234. The casts to unsigned char keep bytes of
// 0x80 and above from turning negative. Both bytes must exist, so callers check the record's size
// beforehand.
uint16_t read_uint16(const std::string& record, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(record[offset]) |
                               (static_cast<unsigned char>(record[offset + 1]) << 8));
}

// Passing the size along bounds the read for a field that is full and has no closing zero.
std::string fixed_text(const char* field, size_t size) { return field_text(std::string_view(field, size)); }

void show_account(Runner& runner, const std::string& handle) {
  // This is the stored record; show_user reports the one in memory, so the two can be compared
  // within a scenario.
  const std::optional<usracc> account = host::storage::read_account(handle);
  if (!account) return runner.recorder().add("account " + quote(handle) + " none");
  runner.recorder().add("account " + quote(fixed_text(account->handle, HANDLE_SIZE)) +
                        " flags=" + hex_number(account->flags, 4) + " credits=" + std::to_string(account->credits) +
                        " days=" + std::to_string(account->days_left) +
                        " class=" + quote(fixed_text(account->class_name, CLASS_NAME_SIZE)));
}

void show_user(Runner& runner, int channel) {
  const std::string prefix = "user " + std::to_string(channel);
  // The channel must be known to be in use before its account and user records are fetched and
  // read.
  if (!host::channel_in_use(channel)) return runner.recorder().add(prefix + " none");
  const usracc* account = uacoff(channel);
  const user* record = usroff(channel);
  // flags belongs to the account and chanflags to the channel's user record. They have different
  // widths, and the matcher needs the same number of digits.
  runner.recorder().add(prefix + " " + quote(fixed_text(account->handle, HANDLE_SIZE)) +
                        " flags=" + hex_number(account->flags, 4) + " credits=" + std::to_string(account->credits) +
                        " days=" + std::to_string(account->days_left) + " chanflags=" + hex_number(record->flags, 8) +
                        " substate=" + std::to_string(record->substate));
}

void show_lastchange(Runner& runner, const std::string& handle) {
  const std::optional<std::string> record = host::storage::read_record("nuvlstdt.dat", handle);
  // The record needs 32 bytes: the handle in the first 30, then the packed date in two. A shorter
  // one is reported as `none`.
  if (!record || record->size() < kField + 2) return runner.recorder().add("lastchange " + quote(handle) + " none");
  // The handle shown is the one in the record, not the one asked for, so a difference in spelling
  // becomes visible.
  runner.recorder().add("lastchange " + quote(field_text(record->substr(0, kField))) + " " +
                        format_packed_date(read_uint16(*record, kField)));
}

void show_alert(Runner& runner, const std::string& handle) {
  const std::optional<std::string> record = host::storage::read_record("nuvalert.dat", handle);
  // Three fields of 30 bytes start at 0, 30 and 60 and the date is at 90, so 92 bytes are needed.
  if (!record || record->size() < 3 * kField + 2) return runner.recorder().add("alert " + quote(handle) + " none");
  runner.recorder().add("alert " + quote(field_text(record->substr(0, kField))) +
                        " new=" + quote(field_text(record->substr(kField, kField))) +
                        " by=" + quote(field_text(record->substr(2 * kField, kField))) +
                        " date=" + format_packed_date(read_uint16(*record, 3 * kField)));
}

void show_keys(Runner& runner, const std::string& handle) {
  // All keys go on a single line in the order keys_of gives them, and an expectation has to list
  // them in that order.
  const std::vector<std::string> keys = host::storage::keys_of(handle);
  std::string line = "keys " + quote(handle);
  if (keys.empty()) line += " none";
  for (const std::string& key : keys) line += " " + bare_or_quoted(key);
  runner.recorder().add(line);
}

void show_registry(Runner& runner, const std::string& handle) {
  const std::optional<std::string> record = host::storage::read_record("galreg2.dat", handle);
  // Only the handle field is required. In a record of exactly 30 bytes the rest is empty, and
  // substr at the very end is still allowed.
  if (!record || record->size() < kField) return runner.recorder().add("registry " + quote(handle) + " none");
  runner.recorder().add("registry " + quote(field_text(record->substr(0, kField))) + " " +
                        quote(field_text(record->substr(kField))));
}

void show_mail(Runner& runner, const std::string& handle) {
  const std::vector<host::mail::Message> messages = host::mail::messages_for(handle);
  if (messages.empty()) return runner.recorder().add("mail " + quote(handle) + " none");
  // Each message is an event of its own, so an expectation needs one line per message, in the
  // order of the message base.
  for (const host::mail::Message& message : messages)
    runner.recorder().add("mail " + quote(message.to) + " from=" + quote(message.from) +
                          " subject=" + quote(message.subject));
}

// The pair the module showed the host at start-up (register_pending).
Status show_pending(Runner& runner, int channel) {
  // Unlike the other queries, a missing table is an error that fails the step, since there is no
  // entry to describe.
  const struct pending_pair* pair = host::services::registered_pending(channel);
  if (pair == nullptr) return Status::Error("the module registered no pending changes");
  runner.recorder().add("pending " + std::to_string(channel) +
                        " old=" + quote(fixed_text(pair->old_handle, HANDLE_SIZE)) +
                        " new=" + quote(fixed_text(pair->new_handle, HANDLE_SIZE)));
  return Status::Ok();
}

void show_log(Runner& runner) {
  const std::vector<std::string> lines = runner.new_log_lines();
  if (lines.empty()) return runner.recorder().add("log none");
  // Each log line is quoted whole and so counts as one word when matched; an unquoted `*` can
  // stand for it.
  for (const std::string& line : lines) runner.recorder().add("log " + quote(line));
}

void show_memory(Runner& runner) { runner.recorder().add("memory " + std::to_string(host::outstanding_blocks())); }

// The queries keyed by a handle.
struct HandleQuery {
  // A common signature lets parse_show treat these queries alike. A new one needs an entry in the
  // table below, and its name in the message of parse_show that lists the queries.
  std::string_view name;
  void (*show)(Runner&, const std::string&);
};
const HandleQuery kHandleQueries[] = {
    {"account", show_account}, {"lastchange", show_lastchange}, {"alert", show_alert},
    {"keys", show_keys},       {"registry", show_registry},     {"mail", show_mail},
};

Status parse_show(const std::vector<Word>& args, ParseContext* context, Action* action) {
  if (args.empty())
    return Status::Error("show what? (account, user, lastchange, alert, keys, registry, mail, pending, log, memory)");
  const std::string& what = args[0].text;
  for (const HandleQuery& query : kHandleQueries) {
    if (what != query.name) continue;
    Status s = expect_arg_count(args, 2, 2);
    std::string handle;
    if (s.ok()) s = read_handle(args[1], &handle);
    if (!s.ok()) return s;
    *action = [show = query.show, handle](Runner& runner) {
      show(runner, handle);
      return Status::Ok();
    };
    return Status::Ok();
  }
  if (what == "user" || what == "pending") {
    Status s = expect_arg_count(args, 2, 2);
    int channel = 0;
    // The channel is checked against the reader's context, so a bad one is reported before the
    // scenario runs.
    if (s.ok()) s = read_channel(args[1], *context, &channel);
    if (!s.ok()) return s;
    // show_pending can fail and passes its Status on, while show_user returns nothing and its
    // action reports Ok itself.
    if (what == "pending") {
      *action = [channel](Runner& runner) { return show_pending(runner, channel); };
    } else {
      *action = [channel](Runner& runner) {
        show_user(runner, channel);
        return Status::Ok();
      };
    }
    return Status::Ok();
  }
  if (what == "log" || what == "memory") {
    // The query word itself counts as an argument, so exactly one means that nothing may follow
    // `log` or `memory`.
    Status s = expect_arg_count(args, 1, 1);
    if (!s.ok()) return s;
    *action = [show = what == "log" ? show_log : show_memory](Runner& runner) {
      show(runner);
      return Status::Ok();
    };
    return Status::Ok();
  }
  // Reached only when no group above knew the name, so a misspelt query is refused while the file
  // is read.
  return Status::Error("unknown query 'show " + what + "'");
}

// These queries need the open host's data, so `show` is limited to the phase after `start`, unlike
// the data commands.
const CommandEntry kQueryCommands[] = {
    {"show", Phase::after_start, false, parse_show},
};

}  // namespace

std::span<const CommandEntry> query_commands() { return kQueryCommands; }

}  // namespace scenario
