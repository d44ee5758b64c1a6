// setup_lines.cpp -- readers of the stored-data lines (see setup_lines.h).
#include "host/setup/setup_lines.h"

#include <initializer_list>

#include "host/api/host_services.h"

namespace host::setup {
namespace {

using host::Status;

// Turns the words of one stored-data line into a plain struct. Each reader checks the argument
// count first, which keeps the later indexing of args in range, then hands words to the value
// readers and stops at the first error. Arguments the line leaves out keep the defaults set in the
// struct, so callers should pass a fresh one.
constexpr long long kLargestMailText = 64 << 20;

Status check_class_name(const std::string& name) {
  // The name must be shorter than CLASS_NAME_SIZE, which leaves a byte for the closing NUL in a
  // field of that size.
  if (name.empty() || name.size() >= CLASS_NAME_SIZE) return Status::Error("bad class name '" + name + "'");
  return Status::Ok();
}

// A repeated argument is not refused: the later value overwrites the earlier one, and
// read_key_list clears the list before it fills it.
Status read_account_argument(const Word& word, AccountLine* out) {
  std::string key, value;
  if (!split_key_value(word, &key, &value))
    return Status::Error("bad account argument '" + word.text + "' (expected NAME=VALUE)");
  // read_int takes a Word, so the part after the equals sign is wrapped in one. For credits=50 it
  // sees just 50, and an error quotes just that.
  const Word value_word{value, false, false};
  if (key == "password") {
    out->password = value;
    out->password_given = true;
    return Status::Ok();
  }
  if (key == "class") {
    Status s = check_class_name(value);
    if (s.ok()) out->class_name = value;
    return s;
  }
  if (key == "credits") return read_int(value_word, INT32_MIN, INT32_MAX, "credits", &out->credits);
  if (key == "days") return read_int(value_word, 0, UINT16_MAX, "days", &out->days);
  if (key == "keys") return read_key_list(value, &out->keys);
  if (key == "flags") return read_hex_flags(value, UINT16_MAX, &out->flags);
  return Status::Error("unknown account argument '" + key + "'");
}

// Reads ARGS as exactly one handle for each of HANDLES, in turn, then a date.
Status read_handles_then_date(const std::vector<Word>& args, std::initializer_list<std::string*> handles, Date* date) {
  // Each later step tests s, so a wrong count means args is never indexed. An alert line has three
  // handles and needs four words; next is 3 when the date is read.
  Status s = expect_arg_count(args, handles.size() + 1, handles.size() + 1);
  size_t next = 0;
  for (std::string* handle : handles)
    if (s.ok()) s = read_handle(args[next++], handle);
  if (s.ok()) s = read_date(args[next], date);
  return s;
}

// A recognisable text of SIZE bytes for `mail ... size=N`.
std::string text_of_size(size_t size) {
  std::string text(size, ' ');
  // Cycles through the alphabet: size 28 gives a to z, then ab.
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

}  // namespace

Status read_class_line(const std::vector<Word>& args, ClassLine* out) {
  Status s = expect_arg_count(args, 1, 3);
  if (s.ok()) s = check_class_name(args[0].text);
  if (!s.ok()) return s;
  out->name = args[0].text;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string key, value;
    // A second days or keys= falls through to the error branch. An empty key list can mean "not
    // given yet" because read_key_list never accepts an empty list.
    if (args[i].text == "days" && !out->day_based) {
      out->day_based = true;
    } else if (split_key_value(args[i], &key, &value) && key == "keys" && out->keys.empty()) {
      s = read_key_list(value, &out->keys);
      if (!s.ok()) return s;
    } else {
      return Status::Error("bad class argument '" + args[i].text + "' (days, keys=K1,K2)");
    }
  }
  return Status::Ok();
}

Status read_account_line(const std::vector<Word>& args, AccountLine* out) {
  // The handle, plus one word for each of the six names read_account_argument knows.
  Status s = expect_arg_count(args, 1, 7);
  if (s.ok()) s = read_handle(args[0], &out->handle);
  for (size_t i = 1; s.ok() && i < args.size(); ++i) s = read_account_argument(args[i], out);
  return s;
}

Status read_mail_line(const std::vector<Word>& args, MailLine* out) {
  Status s = expect_arg_count(args, 3, 5);
  if (s.ok()) s = read_handle(args[0], &out->to);
  if (s.ok()) s = read_handle(args[1], &out->from);
  if (!s.ok()) return s;
  out->subject = args[2].text;
  bool text_given = false, size_given = false;
  for (size_t i = 3; i < args.size(); ++i) {
    std::string key, value;
    // A word with any quotes in it is never a size, so a text that reads size=5 can be given by
    // quoting it. After one size, a second falls to the error branch, since it stands at index 4.
    if (!args[i].quoted && split_key_value(args[i], &key, &value) && key == "size" && !size_given) {
      long long size = 0;
      s = read_int(Word{value, false, false}, 0, kLargestMailText, "mail size", &size);
      if (!s.ok()) return s;
      out->text = text_of_size(static_cast<size_t>(size));
      size_given = true;
    } else if (i == 3) {
      out->text = args[i].text;
      text_given = true;
    } else {
      return Status::Error("bad mail argument '" + args[i].text + "'");
    }
  }
  // Both flags are set only when TEXT comes first and size=N second; in the other order the second
  // word has already failed in the loop.
  if (text_given && size_given) return Status::Error("mail takes a TEXT or size=N, not both");
  return Status::Ok();
}

Status read_lastchange_line(const std::vector<Word>& args, LastChangeLine* out) {
  return read_handles_then_date(args, {&out->handle}, &out->date);
}

Status read_alert_line(const std::vector<Word>& args, AlertLine* out) {
  return read_handles_then_date(args, {&out->old_handle, &out->new_handle, &out->changed_by}, &out->date);
}

Status read_registry_line(const std::vector<Word>& args, RegistryLine* out) {
  Status s = expect_arg_count(args, 2, 2);
  if (s.ok()) s = read_handle(args[0], &out->handle);
  if (!s.ok()) return s;
  // The limit is 1002 - 30 = 972 bytes, and a text of exactly 972 is accepted.
  if (args[1].text.size() > kRegistryTextSize)
    return Status::Error("registry text longer than " + std::to_string(kRegistryTextSize) + " bytes");
  out->text = args[1].text;
  return Status::Ok();
}

Status read_option_line(const std::vector<Word>& args, OptionLine* out) {
  Status s = expect_arg_count(args, 2, 2);
  long long number = 0;
  // These bounds also ensure that the cast to int below keeps the value.
  if (s.ok()) s = read_int(args[0], 1, 9999, "option number", &number);
  if (!s.ok()) return s;
  out->number = static_cast<int>(number);
  out->value = args[1].text;
  return Status::Ok();
}

}  // namespace host::setup
