// setup_commands.cpp -- the commands that stand before `start`: the host's
// settings (nterms, digits, blank, option, probe) and the seeded classes and
// accounts, which are stored once the host is open at `start`.
#include <cstring>

#include "host/scenario/commands.h"
#include "host/scenario/runner.h"
#include "host/scenario/values.h"
#include "host/services/passwords.h"
#include "host/storage/accounts.h"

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

Status parse_option(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 2, 2);
  long long number = 0;
  if (s.ok()) s = read_int(args[0], 1, 9999, "option number", &number);
  if (!s.ok()) return s;
  std::string value = args[1].text;
  *action = [number, value](Runner& runner) {
    runner.settings().options[static_cast<int>(number)] = value;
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

Status parse_class(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 1, 3);
  if (!s.ok()) return s;
  host::storage::ClassInfo info;
  info.name = args[0].text;
  if (info.name.empty() || info.name.size() >= CLASS_NAME_SIZE)
    return Status::Error("bad class name '" + info.name + "'");
  for (size_t i = 1; i < args.size(); ++i) {
    std::string key, value;
    if (args[i].text == "days" && !info.day_based) {
      info.day_based = true;
    } else if (split_key_value(args[i], &key, &value) && key == "keys" && info.keys.empty()) {
      s = read_key_list(value, &info.keys);
      if (!s.ok()) return s;
    } else {
      return Status::Error("bad class argument '" + args[i].text + "' (days, keys=K1,K2)");
    }
  }
  *action = [info](Runner&) { return host::storage::put_class(info); };
  return Status::Ok();
}

struct AccountSeed {
  std::string handle;
  std::string password = "secret";
  std::string class_name = "DEFAULT";
  long long credits = 0;
  long long days = 0;
  uint32_t flags = 0;
  std::vector<std::string> keys;
};

Status read_account_argument(const Word& word, AccountSeed* seed) {
  std::string key, value;
  if (!split_key_value(word, &key, &value))
    return Status::Error("bad account argument '" + word.text + "' (expected NAME=VALUE)");
  const Word value_word{value, false, false};
  if (key == "password") {
    seed->password = value;
    return Status::Ok();
  }
  if (key == "class") {
    if (value.empty() || value.size() >= CLASS_NAME_SIZE) return Status::Error("bad class name '" + value + "'");
    seed->class_name = value;
    return Status::Ok();
  }
  if (key == "credits") return read_int(value_word, INT32_MIN, INT32_MAX, "credits", &seed->credits);
  if (key == "days") return read_int(value_word, 0, UINT16_MAX, "days", &seed->days);
  if (key == "keys") return read_key_list(value, &seed->keys);
  if (key == "flags") return read_hex_flags(value, UINT16_MAX, &seed->flags);
  return Status::Error("unknown account argument '" + key + "'");
}

Status store_account(const AccountSeed& seed) {
  usracc account{};
  std::memcpy(account.handle, seed.handle.data(), seed.handle.size());
  Status s = host::hash_password(seed.password, &account);
  if (!s.ok()) return s;
  std::memcpy(account.class_name, seed.class_name.data(), seed.class_name.size());
  account.credits = static_cast<int32_t>(seed.credits);
  account.days_left = static_cast<uint16_t>(seed.days);
  account.flags = static_cast<uint16_t>(seed.flags);
  s = host::storage::write_account(account);
  if (!s.ok() || seed.keys.empty()) return s;
  s = host::storage::create_key_record(seed.handle);
  if (!s.ok()) return s;
  return host::storage::give_keys(seed.handle, seed.keys);
}

Status parse_account(const std::vector<Word>& args, ParseContext*, Action* action) {
  Status s = expect_arg_count(args, 1, 7);
  AccountSeed seed;
  if (s.ok()) s = read_handle(args[0], &seed.handle);
  for (size_t i = 1; s.ok() && i < args.size(); ++i) s = read_account_argument(args[i], &seed);
  if (!s.ok()) return s;
  *action = [seed](Runner&) { return store_account(seed); };
  return Status::Ok();
}

const CommandSpec kSetupCommands[] = {
    {"nterms", Phase::setup, false, parse_nterms},
    {"digits", Phase::setup, false, parse_handle_character<&host::Settings::digits_in_handles>},
    {"blank", Phase::setup, false, parse_handle_character<&host::Settings::blank_in_handles>},
    {"option", Phase::setup, false, parse_option},
    {"probe", Phase::setup, false, parse_probe},
    {"class", Phase::setup, true, parse_class},
    {"account", Phase::setup, true, parse_account},
};

}  // namespace

std::span<const CommandSpec> setup_commands() { return kSetupCommands; }

}  // namespace scenario
