// board_seed.cpp -- reading and storing the seed file (see board_seed.h).
// Lines are split by the scenario files' lexer, read and stored by the same
// functions as the scenario runner's setup lines, so a seed line means what
// the same scenario line means.
#include "host/server/board/board_seed.h"

#include <strings.h>

#include <fstream>
#include <set>
#include <utility>

#include "host/base/requires.h"
#include "host/messages/catalogue.h"
#include "host/setup/lexer.h"
#include "host/setup/setup_lines.h"
#include "host/setup/setup_store.h"
#include "host/storage/database.h"

namespace host::server {
namespace {

using setup::Word;

struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// What the lines read so far tell the lines after them: the options they
// must fit, the accounts the file makes and the mail to be checked against
// them once the whole file is read.
struct SeedReading {
  Seed* seed;
  const messages::Catalogue& catalogue;
  std::set<std::string, NoCase> accounts;
  std::vector<std::pair<int, std::string>> recipients;  // line number, handle
  int line = 0;
};

// A line that stores one record: read with READ, stored with STORE once the
// whole file has been read.
template <typename Parsed, Status (*read)(const std::vector<Word>&, Parsed*), Status (*store)(const Parsed&)>
Status read_stored_line(const std::vector<Word>& args, SeedReading* reading) {
  Parsed parsed;
  Status s = read(args, &parsed);
  if (!s.ok()) return s;
  reading->seed->records.push_back([parsed] { return store(parsed); });
  return Status::Ok();
}

// An account needs its password, and a handle given twice is an error.
Status read_account(const std::vector<Word>& args, SeedReading* reading) {
  setup::AccountLine account;
  Status s = setup::read_account_line(args, &account);
  if (!s.ok()) return s;
  if (!account.password_given || account.password.empty()) return Status::Error("an account needs password=P");
  reading->accounts.insert(account.handle);
  reading->seed->records.push_back([account, cost = reading->seed->password_cost] {
    return setup::store_account(account, setup::ExistingAccount::refuse, cost);
  });
  return Status::Ok();
}

// Mail goes to an account of the file, which may come later in it.
Status read_mail(const std::vector<Word>& args, SeedReading* reading) {
  setup::MailLine mail;
  Status s = setup::read_mail_line(args, &mail);
  if (!s.ok()) return s;
  reading->recipients.emplace_back(reading->line, mail.to);
  reading->seed->records.push_back([mail] { return setup::store_mail(mail); });
  return Status::Ok();
}

// Option values go to the board's option file, one `N = VALUE` a line; each
// must be one the message file's option takes.
Status read_option(const std::vector<Word>& args, SeedReading* reading) {
  setup::OptionLine option;
  Status s = setup::read_option_line(args, &option);
  if (!s.ok()) return s;
  if (option.value.find_first_of("#\n") != std::string::npos)
    return Status::Error("an option value may not hold '#' or a line end");
  s = messages::check_option_value(reading->catalogue, option.number, option.value);
  if (!s.ok()) return s;
  reading->seed->options[option.number] = option.value;
  return Status::Ok();
}

Status read_demo(const std::vector<Word>& args, SeedReading* reading) {
  if (!args.empty()) return Status::Error("demo takes nothing after it");
  reading->seed->demo = true;
  return Status::Ok();
}

struct LineKind {
  std::string_view name;
  Status (*read)(const std::vector<Word>& args, SeedReading* reading);
};

constexpr LineKind kLineKinds[] = {
    {"class", read_stored_line<setup::ClassLine, setup::read_class_line, setup::store_class>},
    {"account", read_account},
    {"mail", read_mail},
    {"lastchange", read_stored_line<setup::LastChangeLine, setup::read_lastchange_line, setup::store_last_change>},
    {"alert", read_stored_line<setup::AlertLine, setup::read_alert_line, setup::store_alert>},
    {"registry", read_stored_line<setup::RegistryLine, setup::read_registry_line, setup::store_registry>},
    {"option", read_option},
    {"demo", read_demo},
};

}  // namespace

Status read_seed(const std::filesystem::path& file, const messages::Catalogue& catalogue, Seed* seed) {
  std::ifstream in(file);
  if (!in) return Status::Error("cannot read the seed file " + file.string());
  SeedReading reading{seed, catalogue, {}, {}, 0};
  auto where = [&file](int line) { return file.string() + ":" + std::to_string(line) + ": "; };
  std::string line;
  while (std::getline(in, line)) {
    ++reading.line;
    std::vector<Word> words;
    const std::string wrong = setup::lex_line(line, &words);
    if (!wrong.empty()) return Status::Error(where(reading.line) + wrong);
    if (words.empty() || (!words[0].quoted && words[0].text[0] == '#')) continue;
    const LineKind* kind = nullptr;
    for (const LineKind& k : kLineKinds)
      if (k.name == words[0].text) kind = &k;
    if (kind == nullptr) return Status::Error(where(reading.line) + "unknown line '" + words[0].text + "'");
    const std::vector<Word> args(words.begin() + 1, words.end());
    Status s = kind->read(args, &reading);
    if (!s.ok()) return Status::Error(where(reading.line) + s.message());
  }
  if (in.bad()) return Status::Error("cannot read the seed file " + file.string());
  for (const auto& [number, handle] : reading.recipients)
    if (!reading.accounts.contains(handle))
      return Status::Error(where(number) + "mail to '" + handle + "', who has no account line in the file");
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
