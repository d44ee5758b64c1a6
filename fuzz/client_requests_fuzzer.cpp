// client_requests_fuzzer.cpp -- client requests with bodies of every length
// and content.
//
// Input: byte 0 picks the channel (bit 0), a read or a write (bit 1) and
// the request name (bits 2-4: the six requests of the module's agent, or a
// name it does not know); the remaining bytes are the write body as it
// stands, any length.  Statuses a request queued are delivered after it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_host.h"
#include "host/channels/channels.h"
#include "host/engine/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::start_input();
  constexpr std::string_view kNames[] = {"sau:renentry",    "sau:renwelcome", "sau:renhelp", "sau:failreason",
                                         "sau:checkchange", "sau:change",     "sau:unknown", ""};
  const int channel = (data[0] & 1) != 0 ? fuzz::kPlainChannel : fuzz::kPrivilegedChannel;
  const std::string_view name = kNames[(data[0] >> 2) & 7];
  host::channels::at(channel).record.flags |= CHANNEL_CLIENT;
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  bool answered = false;
  if ((data[0] & 2) != 0) {
    host::agent_read(channel, name, &answered);
  } else {
    host::agent_write(channel, name, body, &answered);
  }
  fuzz::deliver_statuses(10000);
  fuzz::check_memory_bounded();
  fuzz::finish_input();
  return 0;
}
