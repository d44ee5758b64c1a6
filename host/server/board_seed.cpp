// board_seed.cpp -- reading and storing the seed file (see board_seed.h).
// Lines are split by the scenario files' lexer and read with their value
// readers, so a seed line means what the same scenario line means.
#include "host/server/board_seed.h"

#include <cstring>
#include <fstream>

#include "host/mail/mailbase.h"
#include "host/scenario/lexer.h"
#include "host/scenario/values.h"
#include "host/services/passwords.h"
#include "host/storage/accounts.h"
#include "host/storage/datafiles.h"

namespace host::server {
namespace {

using scenario::Word;

// Turns the seed file into storage calls in two passes. read_seed splits each line, finds its kind
// in kLineKinds and lets that kind's reader check the arguments; the reader then queues a closure
// in the seed's records or, for an option, sets an entry in its options. None of the readers
// stores anything, so a bad line is reported before any record is written. store_seed afterwards
// runs the closures in the order of the file and stops at the first error.
constexpr int kLastChangeSize = 32;
constexpr int kAlertSize = 92;
constexpr int kRegistrySize = 1002;
// Width of a handle in the fixed-size records, and so the offset of what follows it: the date at
// 30 in a last-change record, the text at 30 in a registry record, and the date at 90 after the
// three handles of an alert.
constexpr size_t kHandleField = 30;

Status arg_count(const std::vector<Word>& args, size_t low, size_t high) {
  if (args.size() < low || args.size() > high)
    return Status::Error("expected " + std::to_string(low) + (low == high ? "" : " to " + std::to_string(high)) +
                         " arguments");
  return Status::Ok();
}

// Writes the packed date low byte first, whatever the machine's own byte order: 0x1234 becomes
// 0x34, 0x12. RECORD must already hold at least OFFSET + 2 bytes, since nothing is appended.
void put_date(std::string* record, size_t offset, const scenario::Date& date) {
  const uint16_t packed = scenario::pack_date(date);
  (*record)[offset] = static_cast<char>(packed & 0xFF);
  (*record)[offset + 1] = static_cast<char>(packed >> 8);
}

Status read_class(const std::vector<Word>& args, Seed* seed) {
  Status s = arg_count(args, 1, 3);
  if (!s.ok()) return s;
  storage::ClassInfo info;
  info.name = args[0].text;
  // A name must be shorter than the field, which leaves a byte for its closing zero.
  if (info.name.empty() || info.name.size() >= CLASS_NAME_SIZE) return Status::Error("bad class name");
  for (size_t i = 1; i < args.size(); ++i) {
    std::string key, value;
    if (args[i].text == "days") {
      info.day_based = true;
    } else if (scenario::split_key_value(args[i], &key, &value) && key == "keys") {
      s = scenario::read_key_list(value, &info.keys);
      if (!s.ok()) return s;
    } else {
      return Status::Error("bad class argument '" + args[i].text + "' (days, keys=K1,K2)");
    }
  }
  // The class is captured by value, because the closure runs in store_seed, long after this line's
  // words are gone.
  seed->records.push_back([info] { return storage::put_class(info); });
  return Status::Ok();
}

// An account line as read, before hashing and narrowing. The numbers are as wide as the value
// readers deliver them; a field the line leaves out keeps the default given here.
struct AccountSeed {
  std::string handle, password, class_name = "DEFAULT";
  long long credits = 0, days = 0;
  uint32_t flags = 0;
  std::vector<std::string> keys;
};

Status read_account_field(const Word& word, AccountSeed* account) {
  std::string key, value;
  if (!scenario::split_key_value(word, &key, &value)) return Status::Error("bad account argument '" + word.text + "'");
  // The number reader takes a Word, so the part after the '=' is wrapped as an unquoted one.
  const Word value_word{value, false, false};
  if (key == "password") {
    if (value.empty()) return Status::Error("empty password");
    account->password = value;
    return Status::Ok();
  }
  if (key == "class") {
    if (value.empty() || value.size() >= CLASS_NAME_SIZE) return Status::Error("bad class name");
    account->class_name = value;
    return Status::Ok();
  }
  // The limits here and for days and flags are those of the account fields, so the narrowing casts
  // in store_account lose nothing.
  if (key == "credits") return scenario::read_int(value_word, INT32_MIN, INT32_MAX, "credits", &account->credits);
  if (key == "days") return scenario::read_int(value_word, 0, UINT16_MAX, "days", &account->days);
  if (key == "keys") return scenario::read_key_list(value, &account->keys);
  if (key == "flags") return scenario::read_hex_flags(value, UINT16_MAX, &account->flags);
  return Status::Error("unknown account argument '" + key + "'");
}

Status store_account(const AccountSeed& seed) {
  // Zeroed first, because the copies below bring no closing zero of their own.
  usracc account{};
  std::memcpy(account.handle, seed.handle.data(), seed.handle.size());
  // The password is hashed only now, when the seed is stored; until then the queued closure
  // carries it as plain text.
  Status s = hash_password(seed.password, &account);
  if (!s.ok()) return s;
  std::memcpy(account.class_name, seed.class_name.data(), seed.class_name.size());
  account.credits = static_cast<int32_t>(seed.credits);
  account.days_left = static_cast<uint16_t>(seed.days);
  account.flags = static_cast<uint16_t>(seed.flags);
  s = storage::insert_account(account);
  // An account without keys gets no key record from here; with keys, the record is created before
  // they are given.
  if (!s.ok() || seed.keys.empty()) return s;
  s = storage::create_key_record(seed.handle);
  if (!s.ok()) return s;
  return storage::give_keys(seed.handle, seed.keys);
}

Status read_account(const std::vector<Word>& args, Seed* seed) {
  // Seven is the handle plus one each of the six fields: password, class, credits, days, keys and
  // flags.
  Status s = arg_count(args, 2, 7);
  AccountSeed account;
  if (s.ok()) s = scenario::read_handle(args[0], &account.handle);
  for (size_t i = 1; s.ok() && i < args.size(); ++i) s = read_account_field(args[i], &account);
  if (!s.ok()) return s;
  // Tested after the loop, as the fields may come in any order.
  if (account.password.empty()) return Status::Error("an account needs password=P");
  seed->records.push_back([account] { return store_account(account); });
  return Status::Ok();
}

Status read_mail(const std::vector<Word>& args, Seed* seed) {
  Status s = arg_count(args, 3, 4);
  std::string to, from;
  if (s.ok()) s = scenario::read_handle(args[0], &to);
  if (s.ok()) s = scenario::read_handle(args[1], &from);
  if (!s.ok()) return s;
  const std::string subject = args[2].text;
  const std::string text = args.size() > 3 ? args[3].text : "";
  seed->records.push_back([to, from, subject, text] { return mail::add_message(to, from, subject, text); });
  return Status::Ok();
}

Status read_lastchange(const std::vector<Word>& args, Seed* seed) {
  Status s = arg_count(args, 2, 2);
  std::string handle;
  scenario::Date date;
  if (s.ok()) s = scenario::read_handle(args[0], &handle);
  if (s.ok()) s = scenario::read_date(args[1], &date);
  if (!s.ok()) return s;
  std::string record(kLastChangeSize, '\0');
  // Replaces as many bytes as it puts in, so the record keeps its length and the date's offset
  // stays right.
  record.replace(0, handle.size(), handle);
  put_date(&record, kHandleField, date);
  seed->records.push_back([record] { return storage::put_record("nuvlstdt.dat", kLastChangeSize, record); });
  return Status::Ok();
}

Status read_alert(const std::vector<Word>& args, Seed* seed) {
  Status s = arg_count(args, 4, 4);
  std::string record(kAlertSize, '\0');
  for (size_t i = 0; s.ok() && i < 3; ++i) {
    std::string handle;
    s = scenario::read_handle(args[i], &handle);
    // The handles land at 0, 30 and 60. After a failed read this still runs, but the record is
    // dropped at the return below.
    record.replace(i * kHandleField, handle.size(), handle);
  }
  scenario::Date date;
  if (s.ok()) s = scenario::read_date(args[3], &date);
  if (!s.ok()) return s;
  // Bytes 90 and 91, the last two of the 92.
  put_date(&record, 3 * kHandleField, date);
  seed->records.push_back([record] { return storage::put_record("nuvalert.dat", kAlertSize, record); });
  return Status::Ok();
}

Status read_registry(const std::vector<Word>& args, Seed* seed) {
  Status s = arg_count(args, 2, 2);
  std::string handle;
  if (s.ok()) s = scenario::read_handle(args[0], &handle);
  if (!s.ok()) return s;
  const std::string& text = args[1].text;
  // Leaves 1002 - 30 = 972 bytes for the text; a longer one would make the replace below grow the
  // record past its fixed size.
  if (text.size() > kRegistrySize - kHandleField) return Status::Error("registry text too long");
  std::string record(kRegistrySize, '\0');
  record.replace(0, handle.size(), handle);
  record.replace(kHandleField, text.size(), text);
  seed->records.push_back([record] { return storage::put_record("galreg2.dat", kRegistrySize, record); });
  return Status::Ok();
}

Status read_option(const std::vector<Word>& args, Seed* seed) {
  Status s = arg_count(args, 2, 2);
  long long number = 0;
  if (s.ok()) s = scenario::read_int(args[0], 1, 9999, "option number", &number);
  if (!s.ok()) return s;
  if (args[1].text.find_first_of("#\n") != std::string::npos)
    return Status::Error("an option value may not hold '#' or a line end");
  // A later line with the same number replaces the earlier value, whereas the other kinds queue
  // one record for each line.
  seed->options[static_cast<int>(number)] = args[1].text;
  return Status::Ok();
}

// Ties the first word of a line to its reader. A new kind of line needs a reader of this signature
// and a row in the table below.
struct LineKind {
  std::string_view name;
  Status (*read)(const std::vector<Word>& args, Seed* seed);
};

constexpr LineKind kLineKinds[] = {
    {"class", read_class},         {"account", read_account}, {"mail", read_mail},
    {"lastchange", read_lastchange}, {"alert", read_alert},   {"registry", read_registry},
    {"option", read_option},
};

}  // namespace

// On an error SEED still holds what the lines before the bad one added, so a caller should not
// store it then.
Status read_seed(const std::filesystem::path& file, Seed* seed) {
  std::ifstream in(file);
  if (!in) return Status::Error("cannot read the seed file " + file.string());
  std::string line;
  // Blank and comment lines are counted too, so the number in an error is the line's place in the
  // file.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = file.string() + ":" + std::to_string(number) + ": ";
    std::vector<Word> words;
    const std::string wrong = scenario::lex_line(line, &words);
    if (!wrong.empty()) return Status::Error(where + wrong);
    // A quoted first word starting with '#' is no comment: it goes on to the lookup and is refused
    // as unknown.
    if (words.empty() || (!words[0].quoted && words[0].text[0] == '#')) continue;
    const LineKind* kind = nullptr;
    for (const LineKind& k : kLineKinds)
      if (k.name == words[0].text) kind = &k;
    if (kind == nullptr) return Status::Error(where + "unknown line '" + words[0].text + "'");
    // The kind's name is cut off, so args[0] is the first argument in each reader.
    const std::vector<Word> args(words.begin() + 1, words.end());
    Status s = kind->read(args, seed);
    if (!s.ok()) return Status::Error(where + s.message());
  }
  return Status::Ok();
}

// There is no rollback: records stored before a failing one stay. The options are not touched
// here.
Status store_seed(const Seed& seed) {
  for (const auto& store : seed.records) {
    Status s = store();
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace host::server
