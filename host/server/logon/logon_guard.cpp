// logon_guard.cpp -- the delays and lock-outs of failed logons (see
// logon_guard.h).
#include "host/server/logon/logon_guard.h"

#include <algorithm>
#include <cctype>

namespace host::server {
namespace {

constexpr int kLongestDoubling = 6;           // the delay grows to 64 times its start
constexpr size_t kRecordsBeforeSweep = 4096;  // records kept before stale ones are dropped

std::string seconds_text(std::chrono::milliseconds span) {
  const long long seconds = (span.count() + 999) / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

std::string LogonGuard::account_key(std::string_view handle) {
  std::string key = "account '";
  for (char c : handle) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key + "'";
}

std::string LogonGuard::address_key(std::string_view address) { return "address " + std::string(address); }

LogonGuard::Verdict LogonGuard::verdict(const std::string& key, Clock::time_point now) const {
  auto it = records_.find(key);
  if (it == records_.end()) return {};
  const Record& record = it->second;
  if (record.locked_until > now) {
    return {false, true, std::chrono::ceil<std::chrono::milliseconds>(record.locked_until - now)};
  }
  if (record.not_before > now) {
    return {false, false, std::chrono::ceil<std::chrono::milliseconds>(record.not_before - now)};
  }
  if (record.checks_in_flight > 0 && record.failures > 0 && limits_.delay.count() > 0) {
    return {false, false, limits_.delay};
  }
  return {};
}

LogonGuard::Verdict LogonGuard::check(std::string_view handle, std::string_view address, Clock::time_point now) {
  const Verdict by_account = verdict(account_key(handle), now);
  const Verdict by_address = verdict(address_key(address), now);
  if (by_account.allowed) return by_address;
  if (by_address.allowed) return by_account;
  return by_account.wait >= by_address.wait ? by_account : by_address;
}

void LogonGuard::count_failure(const std::string& key, int lockout_failures, Clock::time_point now) {
  Record& record = records_[key];
  if (record.locked_until > now) return;  // only an attempt refused anyway
  if (record.failures > 0 && now - record.last_failure >= limits_.lockout) record.failures = 0;
  ++record.failures;
  record.last_failure = now;
  if (lockout_failures > 0 && record.failures >= lockout_failures) {
    record.locked_until = now + limits_.lockout;
    audit_("LOCKED OUT", key + " for " + seconds_text(limits_.lockout) + " after " + std::to_string(record.failures) +
                             " failed logons");
    record.failures = 0;
    return;
  }
  // One slip of the fingers costs nothing; from the second failure on the
  // wait doubles.
  if (record.failures >= 2) {
    record.not_before = now + limits_.delay * (1 << std::min(record.failures - 2, kLongestDoubling));
  }
}

void LogonGuard::failed(std::string_view handle, std::string_view address, Clock::time_point now) {
  if (records_.size() >= kRecordsBeforeSweep) forget_stale(now);
  count_failure(account_key(handle), limits_.account_failures, now);
  count_failure(address_key(address), limits_.address_failures, now);
}

void LogonGuard::begin_check(std::string_view handle, std::string_view address) {
  ++records_[account_key(handle)].checks_in_flight;
  ++records_[address_key(address)].checks_in_flight;
}

void LogonGuard::end_check(std::string_view handle, std::string_view address) {
  for (const std::string& key : {account_key(handle), address_key(address)}) {
    auto it = records_.find(key);
    if (it == records_.end()) continue;
    --it->second.checks_in_flight;
    const Record& record = it->second;
    if (record.checks_in_flight == 0 && record.failures == 0 && record.locked_until == Clock::time_point{}) {
      records_.erase(it);
    }
  }
}

void LogonGuard::succeeded(std::string_view handle, Clock::time_point now) {
  auto it = records_.find(account_key(handle));
  if (it == records_.end() || it->second.locked_until > now) return;
  if (it->second.checks_in_flight > 0) {
    it->second.failures = 0;
    it->second.not_before = Clock::time_point{};
    return;
  }
  records_.erase(it);
}

void LogonGuard::forget_stale(Clock::time_point now) {
  std::erase_if(records_, [this, now](const auto& entry) {
    const Record& record = entry.second;
    return record.checks_in_flight == 0 && record.locked_until <= now && now - record.last_failure >= limits_.lockout;
  });
  // Still full (a flood of fresh keys): the oldest unlocked record goes, so
  // the table stays bounded while every lock-out holds.
  while (records_.size() >= kRecordsBeforeSweep) {
    auto oldest = records_.end();
    for (auto it = records_.begin(); it != records_.end(); ++it) {
      if (it->second.locked_until > now || it->second.checks_in_flight > 0) continue;
      if (oldest == records_.end() || it->second.last_failure < oldest->second.last_failure) oldest = it;
    }
    if (oldest == records_.end()) return;
    records_.erase(oldest);
  }
}

std::map<std::string, std::chrono::milliseconds> LogonGuard::lockouts(Clock::time_point now) const {
  std::map<std::string, std::chrono::milliseconds> result;
  for (const auto& [key, record] : records_) {
    if (record.locked_until > now)
      result[key] = std::chrono::ceil<std::chrono::milliseconds>(record.locked_until - now);
  }
  return result;
}

}  // namespace host::server
