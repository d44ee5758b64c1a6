// setup_store.cpp -- storing the stored-data lines (see setup_store.h).
// The module's records are laid out as the module reads them: handles in
// 30-byte fields from offset 0, a date as a little-endian packed uint16.
#include "host/setup/setup_store.h"

#include <cstring>

#include "host/base/requires.h"
#include "host/mail/mailbase.h"
#include "host/services/clock.h"
#include "host/services/passwords.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"
#include "host/storage/datafiles.h"

namespace host::setup {
namespace {

using host::Status;

// Writes parsed lines to the host's storage: classes and accounts through their own calls, mail
// through the message base, and the other three as fixed-size records. Those records start
// zero-filled and take their fields at multiples of kHandleFieldSize. The copies and casts here
// rely on limits the line readers enforce, so a description built in another way must respect the
// same limits.
constexpr int kLastChangeSize = 32;  // handle, date
// Three handle fields of 30 bytes and a 2-byte date: 3 * 30 + 2 = 92. The offsets in store_alert
// follow the same sum.
constexpr int kAlertSize = 92;       // old handle, new handle, changed by, date

// Puts TEXT at OFFSET of RECORD.  REQUIRES: it fits.
void put_text(std::string* record, size_t offset, const std::string& text) {
  // With this held, replace swaps equal numbers of bytes and the record keeps its fixed size; past
  // the end it would grow the string.
  REQUIRES(offset + text.size() <= record->size());
  record->replace(offset, text.size(), text);
}

// Puts DATE, packed, at OFFSET of RECORD.  REQUIRES: two bytes fit there.
void put_date(std::string* record, size_t offset, const Date& date) {
  REQUIRES(offset + 2 <= record->size());
  // The low byte goes first whatever the machine's byte order: a packed value of 0x1234 is stored
  // as 0x34, 0x12.
  const uint16_t packed = host::services::pack_date(date.year, date.month, date.day);
  (*record)[offset] = static_cast<char>(packed & 0xFF);
  (*record)[offset + 1] = static_cast<char>(packed >> 8);
}

}  // namespace

Status store_class(const ClassLine& given) {
  REQUIRES(host::storage::database_open());
  // ClassInfo is filled by position, so the order of its members matters here.
  return host::storage::put_class(host::storage::ClassInfo{given.name, given.day_based, given.keys});
}

Status store_account(const AccountLine& given, ExistingAccount existing, host::HashCost cost) {
  REQUIRES(host::storage::database_open());
  // Zeroing matters: the copies of handle and class name below bring no NUL of their own and rely
  // on the zeros after them.
  usracc account{};
  std::memcpy(account.handle, given.handle.data(), given.handle.size());
  // Hashing comes before any write, so a failure here leaves storage untouched.
  Status s = host::hash_password(given.password, &account, cost);
  if (!s.ok()) return s;
  std::memcpy(account.class_name, given.class_name.data(), given.class_name.size());
  // The casts lose nothing for a line read by read_account_argument, which limits credits to 32
  // signed bits and days and flags to 16 unsigned bits.
  account.credits = static_cast<int32_t>(given.credits);
  account.days_left = static_cast<uint16_t>(given.days);
  account.flags = static_cast<uint16_t>(given.flags);
  s = existing == ExistingAccount::replace ? host::storage::write_account(account)
                                           : host::storage::insert_account(account);
  // Without keys the work ends here and no key call is made. With keys, the account is already
  // stored when the key steps run, so an error from them does not mean that the account is absent.
  if (!s.ok() || given.keys.empty()) return s;
  s = host::storage::create_key_record(given.handle);
  if (!s.ok()) return s;
  return host::storage::give_keys(given.handle, given.keys);
}

Status store_mail(const MailLine& given) {
  REQUIRES(host::storage::database_open());
  return host::mail::add_message(given.to, given.from, given.subject, given.text);
}

Status store_last_change(const LastChangeLine& given) {
  REQUIRES(host::storage::database_open());
  std::string record(kLastChangeSize, '\0');
  put_text(&record, 0, given.handle);
  put_date(&record, kHandleFieldSize, given.date);
  return host::storage::put_record("nuvlstdt.dat", kLastChangeSize, record);
}

Status store_alert(const AlertLine& given) {
  REQUIRES(host::storage::database_open());
  std::string record(kAlertSize, '\0');
  put_text(&record, 0, given.old_handle);
  put_text(&record, kHandleFieldSize, given.new_handle);
  put_text(&record, 2 * kHandleFieldSize, given.changed_by);
  put_date(&record, 3 * kHandleFieldSize, given.date);
  return host::storage::put_record("nuvalert.dat", kAlertSize, record);
}

Status store_registry(const RegistryLine& given) {
  REQUIRES(host::storage::database_open());
  std::string record(kRegistryRecordSize, '\0');
  put_text(&record, 0, given.handle);
  // The text starts at byte 30; the longest one allowed, 972 bytes, ends exactly at byte 1002.
  put_text(&record, kHandleFieldSize, given.text);
  return host::storage::put_record("galreg2.dat", static_cast<int>(kRegistryRecordSize), record);
}

}  // namespace host::setup
