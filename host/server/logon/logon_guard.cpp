// logon_guard.cpp -- the delays and lock-outs of logon attempts, counted
// before their passwords are checked (see logon_guard.h).
#include "host/server/logon/logon_guard.h"

#include <algorithm>
#include <cctype>

namespace host::server {
namespace {

// Decides whether a logon attempt may go ahead and keeps count of the ones that fail. admit()
// turns handle and source into one or two text keys, asks verdict() about each and, when none
// objects, counts the attempt as pending under them. The ticket carries those keys to settle(),
// which takes the pending count back and, on a failure, has count_failure() set the delay or
// lock-out. Nothing here takes a lock, so calls from different threads must not overlap.
constexpr int kLongestDoubling = 6;      // the delay grows to 64 times its start
constexpr size_t kDeviceKeyPrefix = 12;  // hex digits of a device id shown in a key
constexpr std::string_view kAddressKey = "address ";

// Rounds up, so that a wait is not understated: 1500 ms gives "2 seconds", 1 ms gives "1 second".
std::string seconds_text(std::chrono::milliseconds span) {
  const long long seconds = (span.count() + 999) / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

std::string lowered(std::string_view text) {
  std::string out;
  for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Puts ITEM at the front of LIST, once, keeping at most MOST.
void remember_in(std::deque<std::string>& list, const std::string& item, size_t most) {
  // Erasing first moves an item already listed to the front instead of doubling it; the list thus
  // grows by one at most, and a single pop_back() is enough.
  std::erase(list, item);
  list.push_front(item);
  if (list.size() > most) list.pop_back();
}

bool holds(const std::deque<std::string>& list, std::string_view item) {
  return std::ranges::find(list, item) != list.end();
}

}  // namespace

// The lower-cased name makes every spelling of a handle share one record. unlock() relies on the
// closing quote to tell 'bob' from 'bobby'.
std::string LogonGuard::account_name(std::string_view handle) { return "account '" + lowered(handle) + "'"; }

// The prefix decides: keys built from a handle start with "account '", so no handle can be taken
// for an address.
int LogonGuard::limit_of(std::string_view key) const {
  return key.starts_with(kAddressKey) ? limits_.address_failures : limits_.account_failures;
}

// Map nodes do not move, so the pointer outlives later insertions and is good until this record
// itself is erased.
LogonGuard::Record* LogonGuard::find(const std::string& key) {
  if (auto it = kept_.find(key); it != kept_.end()) return &it->second;
  if (auto it = bounded_.find(key); it != bounded_.end()) return &it->second;
  return nullptr;
}

const LogonGuard::Record* LogonGuard::find(const std::string& key) const {
  if (auto it = kept_.find(key); it != kept_.end()) return &it->second;
  if (auto it = bounded_.find(key); it != bounded_.end()) return &it->second;
  return nullptr;
}

// A single failure keeps a record for a whole `lockout` after it, even with no delay running,
// because it still counts towards the limit.
bool LogonGuard::idle(const Record& record, Clock::time_point now) const {
  return record.pending == 0 && record.locked_until <= now && record.not_before <= now &&
         (record.failures == 0 || now - record.last_failure >= limits_.lockout);
}

LogonGuard::Verdict LogonGuard::verdict(const Record* record, int limit, Clock::time_point now) const {
  if (record == nullptr) return {};
  if (record->locked_until > now) {
    // Rounding up keeps the wait of a refusal at 1 ms or more.
    return {false, true, std::chrono::ceil<std::chrono::milliseconds>(record->locked_until - now), {}};
  }
  if (record->not_before > now) {
    return {false, false, std::chrono::ceil<std::chrono::milliseconds>(record->not_before - now), {}};
  }
  // An outdated count is only ignored here, since the record is const; admit() and count_failure()
  // do the resetting.
  const int failures = now - record->last_failure >= limits_.lockout ? 0 : record->failures;
  // The checks in flight would reach the limit: wait for them.
  const std::chrono::milliseconds moment = std::max<std::chrono::milliseconds>(limits_.delay, std::chrono::seconds(1));
  // With a limit of 10, 7 failures and 3 checks in flight refuse the next attempt, as all three
  // may still fail. The wait is at least a second even when the delay is zero.
  if (limit > 0 && failures + record->pending >= limit) return {false, false, moment, {}};
  // After a failure the key gets one check at a time, so parallel attempts cannot slip past the
  // growing delay. A key with no failures may have several in flight, up to its limit.
  if (record->pending > 0 && failures > 0 && limits_.delay.count() > 0) return {false, false, limits_.delay, {}};
  return {};
}

LogonGuard::Verdict LogonGuard::admit(std::string_view handle, bool exists, const LogonSource& source,
                                      Clock::time_point now) {
  const std::string account = account_name(handle);
  Ticket ticket;
  const auto known = known_.find(account);
  // Only an existing account has known callers. The device is tried first, the address only for a
  // terminal; the whole device id is compared, though just its start goes into the key.
  if (exists && known != known_.end()) {
    if (!source.device.empty() && holds(known->second.devices, source.device)) {
      ticket.keys.push_back(account + " on device " + source.device.substr(0, kDeviceKeyPrefix));
    } else if (source.terminal && holds(known->second.addresses, source.address)) {
      ticket.keys.push_back(account + " from " + source.address);
    }
  }
  ticket.known = !ticket.keys.empty();
  if (!ticket.known) ticket.keys = {account, std::string(kAddressKey) + source.address};

  // Every key is judged before any is counted, so a refused attempt leaves no pending count
  // behind. A lock-out with 5 seconds left outranks a delay of 64; between two of a kind the
  // longer wait wins.
  Verdict worst;
  for (const std::string& key : ticket.keys) {
    const Verdict v = verdict(find(key), limit_of(key), now);
    if (v.allowed) continue;
    if (worst.allowed || v.locked_out > worst.locked_out || (v.locked_out == worst.locked_out && v.wait > worst.wait))
      worst = v;
  }
  if (!worst.allowed) return worst;
  std::vector<std::string> counted;
  for (const std::string& key : ticket.keys) {
    const bool bounded = key.starts_with(kAddressKey) || (!exists && !ticket.known);
    Record* record = record_for(key, bounded ? Table::bounded : Table::kept, now);
    if (record == nullptr) continue;  // the bounded table is full of lock-outs: the other key still counts
    if (record->failures > 0 && now - record->last_failure >= limits_.lockout) record->failures = 0;
    // Counting this key before the next one is looked up also protects its record: make_room()
    // passes over records with a check pending.
    ++record->pending;
    counted.push_back(key);
  }
  // The ticket names only the keys counted, so settle() lowers no pending count that was not
  // raised here.
  ticket.keys = std::move(counted);
  return {true, false, {}, std::move(ticket)};
}

LogonGuard::Record* LogonGuard::record_for(const std::string& key, Table table, Clock::time_point now) {
  // Both tables are searched first, so a key keeps the record it has, whichever table is asked
  // for.
  if (Record* record = find(key)) return record;
  if (table == Table::kept) return &kept_[key];
  if (bounded_.size() >= limits_.unknown_records && !make_room(now)) return nullptr;
  return &bounded_[key];
}

bool LogonGuard::make_room(Clock::time_point now) {
  std::erase_if(bounded_, [this, now](const auto& entry) { return idle(entry.second, now); });
  if (bounded_.size() < limits_.unknown_records) return true;
  auto oldest = bounded_.end();
  for (auto it = bounded_.begin(); it != bounded_.end(); ++it) {
    if (it->second.locked_until > now || it->second.pending > 0) continue;
    // Idle records are gone by now; of the rest, the one whose last failure lies furthest back
    // gives way, even if its delay is still running.
    if (oldest == bounded_.end() || it->second.last_failure < oldest->second.last_failure) oldest = it;
  }
  if (oldest == bounded_.end()) return false;
  bounded_.erase(oldest);
  return true;
}

void LogonGuard::count_failure(const std::string& key, Record& record, Clock::time_point now) {
  // A check admitted before the lock-out may fail during it; it neither prolongs the lock-out nor
  // counts towards the next one.
  if (record.locked_until > now) return;
  if (record.failures > 0 && now - record.last_failure >= limits_.lockout) record.failures = 0;
  ++record.failures;
  record.last_failure = now;
  const int limit = limit_of(key);
  if (limit > 0 && record.failures >= limit) {
    record.locked_until = now + limits_.lockout;
    audit_("LOCKED OUT", key + " for " + seconds_text(limits_.lockout) + " after " + std::to_string(record.failures) +
                             " failed logons");
    // Cleared only after the audit text has used the number; once the lock-out ends the key starts
    // again from zero.
    record.failures = 0;
    return;
  }
  // One slip of the fingers costs nothing; from the second failure on the
  // wait doubles.
  if (record.failures >= 2) {
    // With a delay of 1 second the second failure costs 1 second, the third 2, the fourth 4; from
    // the eighth on it stays at 64.
    record.not_before = now + limits_.delay * (1 << std::min(record.failures - 2, kLongestDoubling));
  }
}

void LogonGuard::settle(const Ticket& ticket, bool succeeded, Clock::time_point now) {
  for (const std::string& key : ticket.keys) {
    Record* record = find(key);
    if (record == nullptr) continue;
    if (record->pending > 0) --record->pending;
    if (!succeeded) {
      // A success by an unknown caller takes neither branch: it lowers the pending count but
      // leaves earlier failures standing, so a right password does not wipe out guesses made by
      // others.
      count_failure(key, *record, now);
    } else if (ticket.known && record->locked_until <= now) {
      // The known caller proved himself: his slips are forgotten.
      record->failures = 0;
      record->not_before = Clock::time_point{};
    }
    forget_if_idle(key, now);
  }
}

void LogonGuard::forget_if_idle(const std::string& key, Clock::time_point now) {
  if (auto it = kept_.find(key); it != kept_.end() && idle(it->second, now)) kept_.erase(it);
  if (auto it = bounded_.find(key); it != bounded_.end() && idle(it->second, now)) bounded_.erase(it);
}

void LogonGuard::remember(std::string_view handle, const LogonSource& source) {
  Known& known = known_[account_name(handle)];
  if (!source.device.empty()) remember_in(known.devices, source.device, kKnownPerAccount);
  if (source.terminal) remember_in(known.addresses, source.address, kKnownPerAccount);
}

std::map<std::string, std::chrono::milliseconds> LogonGuard::lockouts(Clock::time_point now) const {
  std::map<std::string, std::chrono::milliseconds> result;
  for (const auto* table : {&kept_, &bounded_}) {
    for (const auto& [key, record] : *table) {
      if (record.locked_until > now)
        result[key] = std::chrono::ceil<std::chrono::milliseconds>(record.locked_until - now);
    }
  }
  return result;
}

std::vector<std::string> LogonGuard::unlock(std::string_view what, Clock::time_point now) {
  const std::string account = account_name(what);
  const std::string address = std::string(kAddressKey) + std::string(what);
  const std::string from_address = " from " + std::string(what);
  const auto matches = [&](const std::string& key) {
    return key == account || key.starts_with(account + " ") || key == address || key.ends_with(from_address);
  };
  std::vector<std::string> lifted;
  for (auto* table : {&kept_, &bounded_}) {
    for (auto it = table->begin(); it != table->end();) {
      Record& record = it->second;
      if (!matches(it->first)) {
        ++it;
        continue;
      }
      if (record.locked_until > now) lifted.push_back(it->first);
      record.failures = 0;
      record.not_before = record.locked_until = Clock::time_point{};
      // A record with a check in flight stays, to be settled.
      it = record.pending == 0 ? table->erase(it) : std::next(it);
    }
  }
  std::ranges::sort(lifted);
  return lifted;
}

}  // namespace host::server
