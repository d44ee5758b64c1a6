// output.cpp -- the output buffer and the ways text leaves it: sent to a
// channel (outprf), injected into another (injoth), or shown before a
// hang-up (say_goodbye, for byenow).  Every send is reported as an event
// whose text is the buffer itself (an event's text is valid only while the
// sink takes it), emptied once the event has been taken.
#include <cstring>
#include <string>

#include "host/base/event.h"
#include "host/channels/channels.h"

namespace {
char output_buffer[OUTPUT_SIZE];

std::string take_output() {
  std::string text(output_buffer);
  output_buffer[0] = '\0';
  return text;
}
}  // namespace

char* prfbuf = output_buffer;

void prf(const char* text) {
  if (text == nullptr) return;
  size_t used = std::strlen(output_buffer);
  size_t room = OUTPUT_SIZE - 1 - used;
  size_t n = std::min(std::strlen(text), room);
  std::memcpy(output_buffer + used, text, n);
  output_buffer[used + n] = '\0';
}

void clrprf(void) { output_buffer[0] = '\0'; }

int outprf(int channel) {
  const std::string_view text(output_buffer);
  if (!text.empty() && host::channels::valid(channel))
    host::report({.kind = host::Event::Kind::out, .channel = channel, .text = text});
  clrprf();
  return 1;
}

int injoth(void) {
  const std::string_view text(output_buffer);
  int delivered = 0;
  if (host::channels::valid(othusn)) {
    const host::channels::Channel& target = host::channels::at(othusn);
    delivered = target.in_use && !target.refuse_inject ? 1 : 0;
    host::report(
        {.kind = delivered ? host::Event::Kind::inject : host::Event::Kind::refused, .channel = othusn, .text = text});
  }
  clrprf();
  return delivered;
}

namespace host::channels {

void say_goodbye(std::string_view text) {
  const std::string shown = take_output() + std::string(text);
  report({.kind = Event::Kind::bye, .channel = usrnum, .text = shown});
  request_hangup(usrnum);
}

}  // namespace host::channels

void bbsdsc(int channel) {
  if (!host::channels::valid(channel)) return;
  host::report({.kind = host::Event::Kind::disconnect, .channel = channel});
  host::channels::request_hangup(channel);
}

void btuinj(int channel, int status_code) {
  if (!host::channels::valid(channel)) return;
  host::report({.kind = host::Event::Kind::status, .channel = channel, .code = status_code});
  host::channels::status_queue().push_back({channel, status_code});
}

int btuinq(int channel, int status_code) {
  return host::channels::valid(channel) && host::channels::has_status(channel, status_code) ? 1 : 0;
}
