// setup_lines.h -- reading the lines that describe a host's stored data:
// class, account, mail, lastchange, alert, registry and option.
//
// The scenario runner and the board's seed file take the same lines with the
// same words, so both read them here.  Each reader checks the words after the
// command name and fills a plain description of what the line asks for;
// nothing here touches the host.  Storing a description is setup_store.h's
// job; when it happens (at `start`, in place, or once the whole seed file has
// been read) is the caller's.  On a bad word a reader returns the error the
// caller reports for that line, and its description is then unspecified.
#pragma once

#include <string>
#include <vector>

#include "host/base/status.h"
#include "host/setup/lexer.h"
#include "host/setup/values.h"

namespace host::setup {

// class NAME [days] [keys=K1,K2]
struct ClassLine {
  std::string name;
  bool day_based = false;
  std::vector<std::string> keys;
};

// account HANDLE [password=P] [class=C] [credits=N] [days=N] [keys=K1,K2] [flags=0xHHHH]
struct AccountLine {
  std::string handle;
  std::string password = "secret";
  bool password_given = false;  // the line had password=
  std::string class_name = "DEFAULT";
  long long credits = 0;
  long long days = 0;
  uint32_t flags = 0;
  std::vector<std::string> keys;
};

// mail TO FROM "SUBJECT" ["TEXT"] [size=N]
struct MailLine {
  std::string to, from, subject, text;
};

// lastchange HANDLE YYYY-MM-DD
struct LastChangeLine {
  std::string handle;
  Date date;
};

// alert OLD NEW BY YYYY-MM-DD
struct AlertLine {
  std::string old_handle, new_handle, changed_by;
  Date date;
};

// registry HANDLE "TEXT"
struct RegistryLine {
  std::string handle, text;
};

// option N VALUE
struct OptionLine {
  int number = 0;
  std::string value;
};

// The stored records hold each handle in a field of this size (with its
// NUL); a registry record is its handle field, then the text.
constexpr size_t kHandleFieldSize = 30;
constexpr size_t kRegistryRecordSize = 1002;
constexpr size_t kRegistryTextSize = kRegistryRecordSize - kHandleFieldSize;

// Each reads ARGS, the words after the command name, into *OUT.
// Returns what is wrong with them.
host::Status read_class_line(const std::vector<Word>& args, ClassLine* out);
host::Status read_account_line(const std::vector<Word>& args, AccountLine* out);
// `size=N` gives a recognisable text of N bytes in place of TEXT.
host::Status read_mail_line(const std::vector<Word>& args, MailLine* out);
host::Status read_lastchange_line(const std::vector<Word>& args, LastChangeLine* out);
host::Status read_alert_line(const std::vector<Word>& args, AlertLine* out);
// The text is at most kRegistryTextSize bytes.
host::Status read_registry_line(const std::vector<Word>& args, RegistryLine* out);
// N is 1 to 9999; VALUE is taken as it stands.
host::Status read_option_line(const std::vector<Word>& args, OptionLine* out);

}  // namespace host::setup
