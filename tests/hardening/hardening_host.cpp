// hardening_host.cpp -- opening, seeding and closing the tests' host.
#include "tests/hardening/hardening_host.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/channels/channels.h"
#include "host/mail/mailbase.h"
#include "host/services/passwords.h"
#include "host/storage/accounts.h"
#include "host/storage/datafiles.h"

namespace hardening {

// Records host events as text lines and runs a host in a temporary directory for the length of a
// test. The host opened by the constructor reports to the events member, whose lines the tests
// search and compare. The constructor also hashes one password, which add_account copies into each
// account, so log_on_in_module can use that same password for all of them. Accounts must therefore
// be added before their logon, as prepare_own_change does.
bool RecordingEvents::saw(std::string_view prefix) const {
  // The match ignores word ends: "out 1" also finds a line "out 10 x". An empty prefix matches as
  // soon as one line exists.
  for (const std::string& line : lines)
    if (std::string_view(line).substr(0, prefix.size()) == prefix) return true;
  return false;
}

void RecordingEvents::take(const host::Event& event) {
  using Kind = host::Event::Kind;
  // Events without text still get the separator, so a disconnect on channel 2 is recorded as
  // "disconnect 2 " with a trailing space, which matters when comparing whole lines.
  switch (event.kind) {
    case Kind::out: return add("out", event.channel, event.text);
    case Kind::inject: return add("inject", event.channel, event.text);
    case Kind::refused: return add("refused", event.channel, event.text);
    case Kind::status: return add("status", event.channel, std::to_string(event.code));
    case Kind::disconnect: return add("disconnect", event.channel, "");
    case Kind::bye: return add("bye", event.channel, event.text);
    case Kind::console:
      lines.push_back("console " + std::string(event.caption) + ": " + std::string(event.text));
      return;
    case Kind::exit: return add("exit", event.channel, "");
    case Kind::relog: return add("relog", event.channel, "");
    case Kind::denied: return add("denied", event.channel, "");
    case Kind::hangup: return add("hangup", event.channel, "");
    case Kind::answer: {
      // Only these two answers carry text: code 5 with "ab" on channel 0 gives "reply 0 5 ab",
      // other answers "reply 0 5", and a reject the word instead of a code.
      const bool with_text = event.answer == host::Answer::read_text || event.answer == host::Answer::write_text;
      if (event.answer == host::Answer::reject) return add("reply", event.channel, "reject");
      return add("reply", event.channel,
                 std::to_string(event.code) + (with_text ? " " + std::string(event.text) : std::string()));
    }
  }
}

HardeningHost::HardeningHost(int channel_count, std::map<int, std::string> options, bool durable) {
  host::Settings settings;
  settings.data_dir = dir_.path();
  settings.message_dir = VIDIRERO_MESSAGE_DIR;
  settings.nterms = channel_count;
  settings.probe = true;
  settings.synchronous = durable ? host::storage::Synchronous::full : host::storage::Synchronous::off;
  settings.console_log = dir_ / "console.log";
  settings.options = {{2, "RENAME"}, {3, "SYSOP"}, {6, "0"},
                      {10, "10"},    {11, "0"},    {8, (dir_ / "nuvchg.log").string()}};
  // Overrides one by one: {10, "0"} replaces the default, {17, "yes"} is added, the rest stay.
  for (auto& [number, value] : options) settings.options[number] = value;
  host::Status s = host::open(settings, events);
  if (s.ok()) s = host::load_module(VIDIRERO_MODULE_PATH);
  // ASSERT_ macros return from the function and cannot be used in a constructor, so the test body
  // still runs after this failure.
  if (!s.ok()) ADD_FAILURE() << s.message();
  usracc sample{};
  if (host::hash_password("secret", &sample, host::HashCost::least).ok())
    password_hash_.assign(sample.pwhash, sizeof sample.pwhash);
}

HardeningHost::~HardeningHost() {
  // The module goes before the host that runs it. The recorder and the directory are members, so
  // they outlast both calls.
  host::shutdown_module();
  host::close();
}

void HardeningHost::add_account(std::string_view handle, int credits, const std::vector<std::string>& keys) {
  // Zero-filled, so the copied handle ends in a zero as long as it is shorter than its field; the
  // length is not checked here.
  usracc account{};
  std::memcpy(account.handle, handle.data(), handle.size());
  std::memcpy(account.pwhash, password_hash_.data(), std::min(password_hash_.size(), sizeof account.pwhash));
  // Seven letters and the terminating zero.
  std::memcpy(account.class_name, "DEFAULT", 8);
  account.credits = credits;
  ASSERT_TRUE(host::storage::write_account(account).ok());
  if (!keys.empty()) {
    ASSERT_TRUE(host::storage::give_keys(handle, keys).ok());
  }
}

void HardeningHost::log_on_in_module(int channel, std::string_view handle) {
  ASSERT_EQ(host::logon(channel, handle, "secret"), host::Logon::accepted) << handle;
  host::enter_module(channel);
}

void HardeningHost::prepare_own_change() {
  add_account("Mover", 100, {"RENAME"});
  add_account("Other", 0, {});
  ASSERT_TRUE(host::mail::add_message("Mover", "Other", "First", "one").ok());
  ASSERT_TRUE(host::mail::add_message("Mover", "Other", "Second", "two").ok());
  ASSERT_TRUE(host::storage::put_record("galreg2.dat", kRegistrySize, registry_entry("Mover")).ok());
  log_on_in_module(0, "Mover");
  ASSERT_EQ(host::logon(1, "Other", "secret"), host::Logon::accepted);
  host::send_line(0, "Y");
  host::send_line(0, "Newname");
  // Confirms that both lines were accepted, so that the caller's next "Y" is the confirmation.
  ASSERT_EQ(host::channels::at(0).record.substate, 4);
}

std::string registry_entry(std::string_view handle) {
  // Each replacement swaps equal lengths, so the size stays kRegistrySize: "Mover" fills bytes 0
  // to 4, and zeros follow up to "entry" at 30.
  std::string entry(kRegistrySize, '\0');
  entry.replace(0, handle.size(), handle);
  entry.replace(30, 5, "entry");
  return entry;
}

int HardeningHost::drain() {
  int delivered = 0;
  while (host::deliver_next_status()) ++delivered;
  // Includes statuses queued by the deliveries themselves, since the loop runs until none is left.
  return delivered;
}

}  // namespace hardening
