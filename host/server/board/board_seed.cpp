// board_seed.cpp -- reading and storing the seed file (see board_seed.h).
// Lines are split by the scenario files' lexer, read and stored by the same
// functions as the scenario runner's setup lines, so a seed line means what
// the same scenario line means.
#include "host/server/board/board_seed.h"

#include <fstream>

#include "host/base/requires.h"
#include "host/setup/lexer.h"
#include "host/setup/setup_lines.h"
#include "host/setup/setup_store.h"
#include "host/storage/database.h"

namespace host::server {
namespace {

using setup::Word;

// A line that stores one record: read with READ, stored with STORE once the
// whole file has been read.
template <typename Parsed, Status (*read)(const std::vector<Word>&, Parsed*), Status (*store)(const Parsed&)>
Status read_stored_line(const std::vector<Word>& args, Seed* seed) {
  Parsed parsed;
  Status s = read(args, &parsed);
  if (!s.ok()) return s;
  seed->records.push_back([parsed] { return store(parsed); });
  return Status::Ok();
}

// An account needs its password, and a handle given twice is an error.
Status read_account(const std::vector<Word>& args, Seed* seed) {
  setup::AccountLine account;
  Status s = setup::read_account_line(args, &account);
  if (!s.ok()) return s;
  if (!account.password_given || account.password.empty()) return Status::Error("an account needs password=P");
  seed->records.push_back([account, cost = seed->password_cost] {
    return setup::store_account(account, setup::ExistingAccount::refuse, cost);
  });
  return Status::Ok();
}

// Option values go to the board's option file, one `N = VALUE` a line.
Status read_option(const std::vector<Word>& args, Seed* seed) {
  setup::OptionLine option;
  Status s = setup::read_option_line(args, &option);
  if (!s.ok()) return s;
  if (option.value.find_first_of("#\n") != std::string::npos)
    return Status::Error("an option value may not hold '#' or a line end");
  seed->options[option.number] = option.value;
  return Status::Ok();
}

Status read_demo(const std::vector<Word>& args, Seed* seed) {
  if (!args.empty()) return Status::Error("demo takes nothing after it");
  seed->demo = true;
  return Status::Ok();
}

struct LineKind {
  std::string_view name;
  Status (*read)(const std::vector<Word>& args, Seed* seed);
};

constexpr LineKind kLineKinds[] = {
    {"class", read_stored_line<setup::ClassLine, setup::read_class_line, setup::store_class>},
    {"account", read_account},
    {"mail", read_stored_line<setup::MailLine, setup::read_mail_line, setup::store_mail>},
    {"lastchange", read_stored_line<setup::LastChangeLine, setup::read_lastchange_line, setup::store_last_change>},
    {"alert", read_stored_line<setup::AlertLine, setup::read_alert_line, setup::store_alert>},
    {"registry", read_stored_line<setup::RegistryLine, setup::read_registry_line, setup::store_registry>},
    {"option", read_option},
    {"demo", read_demo},
};

}  // namespace

Status read_seed(const std::filesystem::path& file, Seed* seed) {
  std::ifstream in(file);
  if (!in) return Status::Error("cannot read the seed file " + file.string());
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = file.string() + ":" + std::to_string(number) + ": ";
    std::vector<Word> words;
    const std::string wrong = setup::lex_line(line, &words);
    if (!wrong.empty()) return Status::Error(where + wrong);
    if (words.empty() || (!words[0].quoted && words[0].text[0] == '#')) continue;
    const LineKind* kind = nullptr;
    for (const LineKind& k : kLineKinds)
      if (k.name == words[0].text) kind = &k;
    if (kind == nullptr) return Status::Error(where + "unknown line '" + words[0].text + "'");
    const std::vector<Word> args(words.begin() + 1, words.end());
    Status s = kind->read(args, seed);
    if (!s.ok()) return Status::Error(where + s.message());
  }
  return Status::Ok();
}

Seed sysop_seed(const std::string& handle, const std::string& password, const std::vector<std::string>& keys,
                HashCost password_cost) {
  setup::AccountLine account;
  account.handle = handle;
  account.password = password;
  account.password_given = true;
  account.keys = keys;
  Seed seed;
  seed.password_cost = password_cost;
  seed.records.push_back([account, password_cost] {
    return setup::store_account(account, setup::ExistingAccount::refuse, password_cost);
  });
  return seed;
}

Status store_seed(const Seed& seed) {
  REQUIRES(storage::database_open());
  for (const auto& store : seed.records) {
    Status s = store();
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace host::server
