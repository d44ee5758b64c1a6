// typed_lines_fuzzer.cpp -- typed lines in every substate of the terminal
// dialogue.
//
// Input: byte 0 picks the channel (bit 0: the privileged or the plain
// user), whether the channel is a graphical client (bit 1, channel bit 23)
// and the substate the first line meets (bits 2-5: 0 to 7 as they are, the
// rest out of range); the remaining bytes are lines separated by '\n', of
// any length and content.  After every line the queued statuses are
// delivered (forwarding steps, re-logs); a re-logged user is logged on
// again under his new handle and enters the module.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_host.h"
#include "host/channels/channels.h"
#include "host/engine/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::start_input();
  const int channel = (data[0] & 1) != 0 ? fuzz::kPlainChannel : fuzz::kPrivilegedChannel;
  const int substate_pick = (data[0] >> 2) & 0x0f;
  const int32_t substates_beyond[] = {8, 9, 255, -1, 100000, INT32_MIN, INT32_MAX, 65536};
  host::channels::Channel& c = host::channels::at(channel);
  if ((data[0] & 2) != 0) c.record.flags |= CHANNEL_CLIENT;
  else c.record.flags &= ~static_cast<uint32_t>(CHANNEL_CLIENT);
  c.record.channel_state = CHANNEL_IN_MODULE;
  c.record.substate = substate_pick < 8 ? substate_pick : substates_beyond[substate_pick - 8];

  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  while (true) {
    size_t end = rest.find('\n');
    host::send_line(channel, rest.substr(0, end));
    fuzz::deliver_statuses(10000);
    fuzz::check_memory_bounded();
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
    if (!host::channel_in_use(channel)) {
      if (!fuzz::ensure_logged_on(channel)) break;
      host::enter_module(channel);
    }
  }
  fuzz::finish_input();
  return 0;
}
