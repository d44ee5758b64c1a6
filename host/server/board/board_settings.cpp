// board_settings.cpp -- reading the settings file and the option file
// (see board_settings.h).
#include "host/server/board/board_settings.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>

#include "host/base/atomic_file.h"
#include "host/server/logon/key_name.h"
#include "host/server/net/host_names.h"

namespace host::server {
namespace {

// Turns the text of the settings file and the option file into typed values, and writes the option
// file back. Both readers run on one line scanner, for_each_entry, which cuts comments and blanks,
// splits each line at its first equals sign and hands the pair to a callback; an error from the
// callback comes back with file and line in front. The number parsers under it check the range
// before a field is set, so a bad number leaves its field as it was, while lines applied earlier
// stay applied.
std::string trim(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  // Blank text ends here, because substr with a start of npos would throw. The '\r' in the set
  // drops what a CRLF line end leaves after getline.
  if (begin == std::string_view::npos) return "";
  const size_t end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(begin, end - begin + 1));
}

// Calls VISIT(key, value, line number) for every `key = value` line of FILE.
// A missing file is an error unless MAY_BE_MISSING.
Status for_each_entry(const std::filesystem::path& file, bool may_be_missing,
                      const std::function<Status(const std::string&, const std::string&)>& visit) {
  std::ifstream in(file);
  if (!in) {
    // Only a file that does not exist is excused; one that exists but cannot be opened is still an
    // error.
    if (may_be_missing && !std::filesystem::exists(file)) return Status::Ok();
    return Status::Error("cannot read " + file.string());
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = file.string() + ":" + std::to_string(number) + ": ";
    const size_t hash = line.find('#');
    // Without a '#', hash is npos and substr takes the whole line. There is no quoting, so a '#'
    // inside a value cuts the value there.
    const std::string text = trim(std::string_view(line).substr(0, hash));
    if (text.empty()) continue;
    // Only the first '=' splits: `option.5 = a=b` gives the key `option.5` and the value `a=b`.
    // Either side may come out empty, and the callback must deal with that.
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return Status::Error(where + "expected `key = value`");
    Status s = visit(trim(std::string_view(text).substr(0, equals)), trim(std::string_view(text).substr(equals + 1)));
    // The first refused line ends the reading; what the earlier lines set is not undone.
    if (!s.ok()) return Status::Error(where + s.message());
  }
  return Status::Ok();
}

// from_chars writes straight into *OUT before the range is checked, so after an error *OUT may
// hold a number out of range. Callers therefore read into a local and copy it only when the status
// is ok.
Status read_number(const std::string& value, long long low, long long high, long long* out) {
  const char* end = value.data() + value.size();
  auto [ptr, ec] = std::from_chars(value.data(), end, *out);
  // from_chars stops without an error at the first character that does not fit, so `80x` gives 80
  // with ptr at the x; comparing ptr with end refuses it. Empty text, a leading '+' and a number
  // too large for long long are refused through ec.
  if (ec != std::errc() || ptr != end || *out < low || *out > high)
    return Status::Error("'" + value + "' is not a number from " + std::to_string(low) + " to " + std::to_string(high));
  return Status::Ok();
}

// The words are matched exactly, so `Yes` is refused. *OUT keeps its value on an error.
Status read_yes_no(const std::string& value, bool* out) {
  if (value == "yes" || value == "true" || value == "on") {
    *out = true;
  } else if (value == "no" || value == "false" || value == "off") {
    *out = false;
  } else {
    return Status::Error("'" + value + "' is not yes or no");
  }
  return Status::Ok();
}

// LOW and HIGH are ints, so a number that passed the range check fits the cast.
Status read_int(const std::string& value, int low, int high, int* out) {
  long long n = 0;
  Status s = read_number(value, low, high, &n);
  if (s.ok()) *out = static_cast<int>(n);
  return s;
}

Status read_port(const std::string& value, int* port) {
  long long n = 0;
  Status s = read_number(value, 0, 65535, &n);
  if (s.ok()) *port = static_cast<int>(n);
  return s;
}

// Keys separated by commas (blanks around each dropped, empty ones left
// out) into *KEYS; a key is letters, digits, '-' and '_'.
Status read_keys(const std::string& value, std::vector<std::string>* keys) {
  keys->clear();
  size_t at = 0;
  // The test is <= so that the text after the last comma gets its turn. With `A,B` the first round
  // takes A and sets at to 2, the second takes B and sets it to 4, past the size of 3. An empty
  // value makes one round and yields an empty list.
  while (at <= value.size()) {
    // Without the min, a missing comma would give npos, and npos + 1 is 0: the loop would start
    // again from the front and not end.
    const size_t comma = std::min(value.find(',', at), value.size());
    const std::string key = trim(std::string_view(value).substr(at, comma - at));
    at = comma + 1;
    if (key.empty()) continue;
    // The list was cleared at the start, so after this error it holds the keys before the bad one
    // and not its former content.
    if (!is_key_name(key)) return Status::Error("'" + key + "' is not a key (1 to 32 letters, digits, - and _)");
    keys->push_back(key);
  }
  return Status::Ok();
}

// An option number from the text after `option.` (or a whole key).
Status read_option_number(const std::string& text, int* number) {
  long long n = 0;
  // Leading zeros are read as part of the number, so `007` and `7` name the same option.
  Status s = read_number(text, 1, 9999, &n);
  if (s.ok()) *number = static_cast<int>(n);
  return s;
}

// Reads VALUE, a number of UNITs (UNIT_MS milliseconds each) from LOWEST to
// LONGEST that may have a fraction, into *SPAN.
Status read_duration(const std::string& value, double unit_ms, double lowest, double longest, std::string_view unit,
                     std::chrono::milliseconds* span) {
  // The result is cut, not rounded, to whole milliseconds: 0.5 minutes times 60,000 is 30,000 ms,
  // and 0.0015 seconds is 1 ms.
  double amount = 0;
  const char* end = value.data() + value.size();
  // The fixed format takes no exponent: `1e3` stops at the e and is refused as having text left
  // over.
  auto [ptr, ec] = std::from_chars(value.data(), end, amount, std::chars_format::fixed);
  // from_chars also accepts `nan`, and every comparison with it is false. Asking for "not inside
  // the range" refuses it, where `amount < lowest || amount > longest` would let it through.
  if (ec != std::errc() || ptr != end || !(amount >= lowest && amount <= longest)) {
    char bounds[64];
    std::snprintf(bounds, sizeof bounds, " from %g to %g", lowest, longest);
    return Status::Error("'" + value + "' is not a number of " + std::string(unit) + bounds);
  }
  *span = std::chrono::milliseconds(static_cast<long long>(amount * unit_ms));
  return Status::Ok();
}

}  // namespace

Status read_idle_minutes(const std::string& value, std::chrono::milliseconds* limit) {
  return read_duration(value, 60'000, 0, 1440, "minutes", limit);
}

// The lowest value is 0.1, so unlike the idle limit this span cannot be set to 0; the shortest is
// 100 ms.
Status read_seconds(const std::string& value, std::chrono::milliseconds* limit) {
  return read_duration(value, 1000, 0.1, 3600, "seconds", limit);
}

Status read_settings_file(const std::filesystem::path& file, BoardSettings* settings) {
  // For a file given by its bare name the parent is empty, and relative paths then stay relative
  // to the working directory.
  const std::filesystem::path base = file.parent_path();
  // Normalising works on the text alone, so the path need not exist and links are not followed:
  // `../data` in /etc/board/board.conf gives /etc/data.
  auto path_of = [&base](const std::string& value) {
    std::filesystem::path p(value);
    return (p.is_absolute() ? p : base / p).lexically_normal();
  };
  // Branches that parse return the parser's status; those that only assign fall through to the Ok
  // at the end. A missing settings file is an error.
  return for_each_entry(file, false, [&](const std::string& key, const std::string& value) -> Status {
    if (key == "data") {
      settings->host.data_dir = path_of(value);
    } else if (key == "listen") {
      settings->listen_address = value;
    } else if (key == "telnet_port") {
      return read_port(value, &settings->telnet_port);
    } else if (key == "http_port") {
      return read_port(value, &settings->http_port);
    } else if (key == "ssh_port") {
      return read_port(value, &settings->ssh_port);
    } else if (key == "https_port") {
      return read_port(value, &settings->https_port);
    } else if (key == "ssh_host_key") {
      // An empty value clears the path. Through path_of it would turn into the directory of the
      // settings file.
      settings->ssh_host_key = value.empty() ? std::filesystem::path() : path_of(value);
    } else if (key == "tls_certificate") {
      settings->tls_certificate = value.empty() ? std::filesystem::path() : path_of(value);
    } else if (key == "tls_key") {
      settings->tls_key = value.empty() ? std::filesystem::path() : path_of(value);
    } else if (key == "http_redirects") {
      return read_yes_no(value, &settings->http_redirects);
    } else if (key == "served_over_https") {
      return read_yes_no(value, &settings->served_over_https);
    } else if (key == "nterms") {
      long long n = 0;
      Status s = read_number(value, 1, MAX_CHANNELS, &n);
      if (s.ok()) settings->host.nterms = static_cast<int>(n);
      return s;
    } else if (key == "max_line") {
      long long n = 0;
      Status s = read_number(value, 16, INPUT_SIZE - 1, &n);
      if (s.ok()) settings->max_line = static_cast<size_t>(n);
      return s;
    } else if (key == "console_log_kib") {
      long long n = 0;
      Status s = read_number(value, 0, 1 << 20, &n);
      // The setting is in KiB and the field in bytes: the highest value, 1,048,576, becomes
      // 1,073,741,824 bytes (1 GiB).
      if (s.ok()) settings->host.console_log_limit = static_cast<std::uintmax_t>(n) * 1024;
      return s;
    } else if (key == "wal_limit_kib") {
      long long n = 0;
      // The lowest value is 64 KiB, so 0 is refused here, though the console log limit takes it.
      Status s = read_number(value, 64, 1 << 20, &n);
      if (s.ok()) settings->host.wal_limit = static_cast<std::uintmax_t>(n) * 1024;
      return s;
    } else if (key == "idle_minutes") {
      return read_idle_minutes(value, &settings->idle_limit);
    } else if (key == "http_head_seconds") {
      return read_seconds(value, &settings->http_head_time);
    } else if (key == "http_body_seconds") {
      return read_seconds(value, &settings->http_body_time);
    } else if (key == "http_connections_per_address") {
      return read_int(value, 1, 1024, &settings->http_connections_per_address);
    } else if (key == "web_visitors_per_address") {
      return read_int(value, 1, 1024, &settings->web_visitors_per_address);
    } else if (key == "web_session_hours") {
      // The longest lifetime is 168 hours, one week; 1.5 hours is stored as 5,400,000 ms.
      return read_duration(value, 3'600'000, 0, 24 * 7, "hours", &settings->web_session_lifetime);
    } else if (key == "public_name") {
      // An empty value skips the check and clears the name.
      if (!value.empty() && !HostNames::is_authority(value))
        return Status::Error("'" + value + "' is not a host name, optionally with :port");
      settings->public_name = value;
    } else if (key == "trusted_proxies") {
      return TrustedProxies::parse(value, &settings->trusted_proxies);
    } else if (key == "proxy_header") {
      if (value == "x-forwarded-for") {
        settings->proxy_header = ProxyHeader::x_forwarded_for;
      } else if (value == "forwarded") {
        settings->proxy_header = ProxyHeader::forwarded;
      } else {
        return Status::Error("proxy_header is x-forwarded-for or forwarded, not '" + value + "'");
      }
    } else if (key == "logon_delay_seconds") {
      return read_duration(value, 1000, 0, 60, "seconds", &settings->logon_limits.delay);
    } else if (key == "account_lockout_failures") {
      return read_int(value, 0, 1000, &settings->logon_limits.account_failures);
    } else if (key == "address_lockout_failures") {
      return read_int(value, 0, 1000, &settings->logon_limits.address_failures);
    } else if (key == "lockout_minutes") {
      return read_duration(value, 60'000, 0, 1440, "minutes", &settings->logon_limits.lockout);
    } else if (key == "signups_per_hour") {
      return read_int(value, 0, 10'000, &settings->signups_per_hour);
    } else if (key == "logon_seconds") {
      return read_duration(value, 1000, 0, 3600, "seconds", &settings->logon_time);
    } else if (key == "password_checks") {
      return read_int(value, 1, 64, &settings->password_checks);
    } else if (key == "channels_per_address") {
      return read_int(value, 0, MAX_CHANNELS, &settings->channels_per_address);
    } else if (key == "unauthenticated_per_address") {
      return read_int(value, 0, MAX_CHANNELS, &settings->unauthenticated_per_address);
    } else if (key == "mail_per_hour") {
      return read_int(value, 0, 100'000, &settings->mail_per_hour);
    } else if (key == "mailbox_messages") {
      return read_int(value, 0, 1'000'000, &settings->mailbox_messages);
    } else if (key == "mail_per_sender_per_day") {
      return read_int(value, 0, 1'000'000, &settings->mail_per_sender_per_day);
    } else if (key == "signup_credits") {
      return read_int(value, 0, std::numeric_limits<int32_t>::max(), &settings->signup.credits);
    } else if (key == "signup_days") {
      // The bound is the range of a uint16_t, 65,535, although the field is set through an int.
      return read_int(value, 0, std::numeric_limits<uint16_t>::max(), &settings->signup.days);
    } else if (key == "signup_keys") {
      return read_keys(value, &settings->signup.keys);
    } else if (key == "signup_class") {
      // The name must be shorter than CLASS_NAME_SIZE, so a name of exactly that many characters
      // is refused.
      if (value.empty() || value.size() >= CLASS_NAME_SIZE)
        return Status::Error("a class name has 1 to " + std::to_string(CLASS_NAME_SIZE - 1) + " characters");
      settings->signup.class_name = value;
    } else if (key == "backup_every_hours") {
      // 8760 hours are 365 days.
      return read_duration(value, 3'600'000, 0, 8760, "hours", &settings->backup_every);
    } else if (key == "backups_kept") {
      return read_int(value, 0, 10'000, &settings->backups_kept);
    } else if (key == "seed") {
      settings->seed_file = value.empty() ? std::filesystem::path() : path_of(value);
    } else if (key == "module") {
      settings->module_path = path_of(value);
    } else if (key == "web_root") {
      settings->web_root = path_of(value);
    } else if (key == "probe") {
      return read_yes_no(value, &settings->host.probe);
    } else if (key == "digits_in_handles") {
      return read_yes_no(value, &settings->host.digits_in_handles);
    } else if (key == "blank_in_handles") {
      return read_yes_no(value, &settings->host.blank_in_handles);
    } else if (key == "refuse_retired") {
      return read_yes_no(value, &settings->host.refuse_retired);
    } else if (key == "synchronous") {
      if (value == "full") {
        settings->host.synchronous = storage::Synchronous::full;
      } else if (value == "normal") {
        settings->host.synchronous = storage::Synchronous::normal;
      } else {
        return Status::Error("synchronous is full or normal, not '" + value + "'");
      }
    } else if (key.rfind("option.", 0) == 0) {
      // `option.` is 7 characters long, so `option.12` leaves `12`. With nothing after the dot the
      // text is empty and read_number refuses it.
      int number = 0;
      Status s = read_option_number(key.substr(7), &number);
      // The value is kept as text and is not compared with the message file here; a later line for
      // the same number replaces it.
      if (s.ok()) settings->host.options[number] = value;
      return s;
    } else {
      // A misspelt key stops the reading instead of leaving its setting silently at the old value.
      return Status::Error("unknown setting '" + key + "'");
    }
    return Status::Ok();
  });
}

Status read_option_file(const std::filesystem::path& file, std::map<int, std::string>* options) {
  // The file the board wrote always begins with its header, options or
  // none; without it and without an option the file was emptied or cut.
  const std::string restore =
      ": restore it from a backup of the data directory (a board made with no options needs only its first line, `" +
      std::string(kOptionFileHeader) + "`)";
  // With an error code the file system calls do not throw; a path that cannot be examined counts
  // as missing.
  std::error_code ec;
  if (!std::filesystem::exists(file, ec))
    return Status::Error("the option file " + file.string() + " is missing" + restore);
  std::ifstream in(file);
  std::string first;
  // On some systems a directory can be opened as a stream, so the file type is asked before the
  // first line is read and again in the check below.
  if (in && std::filesystem::is_regular_file(file, ec)) std::getline(in, first);
  // An empty file passes here, since getline at the end of a file sets no bad bit; the count and
  // header check below catches it.
  if (!in.is_open() || in.bad() || !std::filesystem::is_regular_file(file, ec))
    return Status::Error("the option file " + file.string() + " cannot be read" + restore);
  // for_each_entry opens the file again and reads it from its start.
  in.close();
  size_t count = 0;
  // Entries are added to what *OPTIONS already holds; the map is not cleared first.
  Status s = for_each_entry(file, false, [options, &count](const std::string& key, const std::string& value) {
    int number = 0;
    Status read = read_option_number(key, &number);
    if (read.ok()) (*options)[number] = value;
    ++count;
    return read;
  });
  if (!s.ok()) return s;
  // The header starts with '#', so for_each_entry skips it as a comment and it has to be compared
  // here. A file with the header alone is good, one of zero bytes is an error, and one with at
  // least one option passes even without the header.
  if (count == 0 && trim(first) != kOptionFileHeader)
    return Status::Error("the option file " + file.string() + " is empty, without the board's header" + restore);
  return Status::Ok();
}

Status write_option_file(const std::filesystem::path& file, const std::map<int, std::string>& options) {
  std::string text = std::string(kOptionFileHeader) +
                     "\n# They apply at every start; option.N lines of the settings file override them.\n";
  // The map gives the lines in ascending order of number, such as `12 = YES`. The reader cuts at
  // '#' and trims blanks, so a value containing '#' or a line end would not come back as it was
  // written.
  for (const auto& [number, value] : options) text += std::to_string(number) + " = " + value + "\n";
  return write_file_atomically(file, text);
}

}  // namespace host::server
