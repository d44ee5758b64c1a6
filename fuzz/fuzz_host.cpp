// fuzz_host.cpp -- opening and keeping the fuzz targets' host.
#include "fuzz/fuzz_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/engine/events.h"
#include "host/engine/host.h"
#include "host/mail/mailbase.h"
#include "host/services/passwords.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"

namespace fuzz {
namespace {

constexpr int kChannels = 8;
constexpr const char* kHandles[2] = {"Fuzzop", "Fuzzuser"};

// The fuzzers look for crashes and sanitizer reports, not for output.
host::DiscardedEvents events;
bool opened = false;

void fail(const char* what, const host::Status& s) {
  std::fprintf(stderr, "fuzz host: %s: %s\n", what, s.message().c_str());
  std::abort();
}

void seed(const char* handle, int32_t credits, const std::vector<std::string>& keys) {
  usracc account{};
  std::memcpy(account.handle, handle, std::strlen(handle));
  std::memcpy(account.class_name, "DEFAULT", 8);
  account.credits = credits;
  host::Status s = host::hash_password("secret", &account);
  if (s.ok()) s = host::storage::write_account(account);
  if (s.ok()) s = host::storage::give_keys(handle, keys);
  if (!s.ok()) fail("seeding", s);
}

}  // namespace

void open_host_once() {
  if (opened) return;
  opened = true;
  char pattern[] = "/tmp/vidirero-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  std::filesystem::path dir = pattern;
  host::Settings settings;
  settings.data_dir = dir;
  settings.message_dir = VIDIRERO_MESSAGE_DIR;
  settings.nterms = kChannels;
  settings.synchronous = host::storage::Synchronous::off;
  settings.options = {{2, "RENAME"}, {3, "SYSOP"}, {6, "0"}, {10, "10"}, {17, "yes"},
                      {8, (dir / "nuvchg.log").string()}};
  host::Status s = host::open(settings, events);
  if (!s.ok()) fail("opening the host", s);
  s = host::load_module(VIDIRERO_MODULE_PATH);
  if (!s.ok()) fail("loading the module", s);
  seed(kHandles[0], 1000, {"RENAME", "SYSOP"});
  seed(kHandles[1], 1000000, {"RENAME"});
  seed("Target", 0, {});
  for (int n = 0; n < 3; ++n) host::mail::add_message(kHandles[1], "Target", "Subject", "text");
  ensure_logged_on(kPrivilegedChannel);
  ensure_logged_on(kPlainChannel);
}

void ensure_logged_on(int channel) {
  if (host::channel_in_use(channel)) return;
  host::logon(channel, kHandles[channel == kPrivilegedChannel ? 0 : 1], "", false);
}

void deliver_statuses(int limit) {
  for (int n = 0; n < limit && host::deliver_next_status(); ++n) {
  }
}

void check_memory_bounded() {
  if (host::outstanding_blocks() > static_cast<size_t>(3 * kChannels)) {
    std::fprintf(stderr, "fuzz host: %zu memory blocks outstanding\n", host::outstanding_blocks());
    std::abort();
  }
}

}  // namespace fuzz
