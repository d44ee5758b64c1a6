// setup_commands.cpp -- the commands that stand before `start`: the host's
// settings (nterms, digits, blank, option, probe) and the seeded classes and
// accounts, which are stored once the host is open at `start`.
#include "host/messages/catalogue.h"
#include "host/scenario/commands.h"
#include "host/scenario/known_passwords.h"
#include "host/scenario/runner.h"
#include "host/setup/setup_lines.h"
#include "host/setup/setup_store.h"
#include "host/setup/values.h"

namespace scenario {
namespace {

using host::Status;

Status parse_nterms(const std::vector<Word>& args, ParseContext* context, Action* action) {
  Status s = expect_arg_count(args, 1, 1);
  long long n = 0;
  if (s.ok()) s = read_int(args[0], 1, MAX_CHANNELS, "number of channels", &n);
  if (!s.ok()) return s;
  context->nterms = static_cast<int>(n);
  *action = [n](Runner& runner) {
    runner.settings().nterms = static_cast<int>(n);
    return Status::Ok();
  };
  return Status::Ok();
}

// digits / blank: which setting a yes|no word sets.
template <bool host::Settings::*field>
Status parse_handle_character(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 1, 1);
  bool allowed = true;
  if (s.ok()) s = read_switch(args[0], "yes", "no", &allowed);
  if (!s.ok()) return s;
  *action = [allowed](Runner& runner) {
    runner.settings().*field = allowed;
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_option(const std::vector<Word>& args, ParseContext* context, Action* action) {
  OptionLine option;
  Status s = read_option_line(args, &option);
  if (s.ok() && !context->message_file.empty())
    s = host::messages::check_override(context->message_file, option.number, option.value);
  if (!s.ok()) return s;
  *action = [option](Runner& runner) {
    runner.settings().options[option.number] = option.value;
    return Status::Ok();
  };
  return Status::Ok();
}

Status parse_probe(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 0, 0);
  if (!s.ok()) return s;
  *action = [](Runner& runner) {
    runner.settings().probe = true;
    return Status::Ok();
  };
  return Status::Ok();
}

// Seeds the account with a hash of least cost, and remembers its password
// for the logons that give none.
Status store_or_replace_account(const AccountLine& given) {
  Status s = store_account(given, ExistingAccount::replace, host::HashCost::least);
  if (s.ok()) remember_password(given.handle, given.password);
  return s;
}

const CommandEntry kSetupCommands[] = {
    {"nterms", Phase::setup, false, parse_nterms},
    {"digits", Phase::setup, false, parse_handle_character<&host::Settings::digits_in_handles>},
    {"blank", Phase::setup, false, parse_handle_character<&host::Settings::blank_in_handles>},
    {"option", Phase::setup, false, parse_option},
    {"probe", Phase::setup, false, parse_probe},
    {"class", Phase::setup, true, parse_stored_line<ClassLine, read_class_line, store_class>},
    {"account", Phase::setup, true, parse_stored_line<AccountLine, read_account_line, store_or_replace_account>},
};

}  // namespace

std::span<const CommandEntry> setup_commands() { return kSetupCommands; }

}  // namespace scenario
