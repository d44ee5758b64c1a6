// hardening_host.h -- the host the hardening tests drive: opened in a fresh
// temporary directory with the module loaded and probe texts, every event
// recorded as one line of text ("out 0 <42>\n", "status 0 240", ...).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/event.h"
#include "host/engine/host.h"
#include "tests/support/temp_directory.h"

namespace hardening {

class RecordingEvents : public host::EventSink {
 public:
  std::vector<std::string> lines;

  // True when some recorded line begins with PREFIX.
  bool saw(std::string_view prefix) const;

  void take(const host::Event& event) override;

 private:
  void add(const char* kind, int channel, std::string_view text) {
    lines.push_back(std::string(kind) + " " + std::to_string(channel) + " " + std::string(text));
  }
};

// A registry entry (galreg2.dat, kRegistrySize bytes) of HANDLE.
inline constexpr int kRegistrySize = 1002;
std::string registry_entry(std::string_view handle);

// Opens the host with NTERMS channels and OPTIONS (over the defaults the
// tests share: use_key RENAME, privileged key SYSOP, no waiting, a charge
// of 10 credits, the change log and the console log (console.log) in the
// directory), loads the module.  DURABLE: synchronous=FULL, else OFF (the
// default: the tests need no syncs unless they fault them).  Closes it again
// on destruction.
class HardeningHost {
 public:
  HardeningHost(int channel_count, std::map<int, std::string> options, bool durable = false);
  ~HardeningHost();
  HardeningHost(const HardeningHost&) = delete;
  HardeningHost& operator=(const HardeningHost&) = delete;

  RecordingEvents events;
  const std::filesystem::path& dir() const { return dir_.path(); }
  // The password hash every account of add_account gets (salted anew for
  // each host).
  const std::string& password_hash() const { return password_hash_; }

  // Stores an account (one fixed password hash, no yescrypt per account).
  void add_account(std::string_view handle, int credits, const std::vector<std::string>& keys);
  // Logs HANDLE on CHANNEL without a password check and enters the module.
  void log_on_in_module(int channel, std::string_view handle);
  // Delivers every queued status; returns how many.
  int drain();
  // The own change ready to be confirmed: Mover (100 credits, RENAME) has
  // typed Y and "Newname" on channel 0 (substate 4); Other is on line on
  // channel 1; two messages wait for Mover and he has a registry entry.
  void prepare_own_change();

 private:
  TempDirectory dir_{"vidirero-hardening"};
  std::string password_hash_;
};

}  // namespace hardening
