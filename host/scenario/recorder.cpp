// recorder.cpp -- event rendering (see recorder.h).
#include "host/scenario/recorder.h"

#include "host/scenario/render.h"

namespace scenario {
namespace {

// Events about a channel begin with the event word and its number, so (`status`, 3) gives `status
// 3`; callers append whatever follows after a blank.
std::string channel_event(std::string_view name, int channel) {
  return std::string(name) + " " + std::to_string(channel);
}

std::string channel_text_event(std::string_view name, int channel, std::string_view text) {
  return channel_event(name, channel) + " " + quote(text);
}

// The code is written as a plain decimal number after the kind, and callers add the body: (2,
// `read`, 1) gives `reply 2 read 1`.
std::string reply_event(int channel, std::string_view kind, int code) {
  return "reply " + std::to_string(channel) + " " + std::string(kind) + " " + std::to_string(code);
}

// The two 30-byte fields of a change request body.
constexpr size_t kFieldSize = 30;
constexpr size_t kChangeBodySize = 2 * kFieldSize;

}  // namespace

// Pending `out` text is older than this line, so it has to reach lines_ first; otherwise the
// output would appear after an event that followed it.
void Recorder::add(std::string line) {
  flush_output();
  lines_.push_back(std::move(line));
}

std::vector<std::string> Recorder::take() {
  // Without this, the last run of output would be missing here and turn up under the next command.
  // It also ends merging at the command boundary.
  flush_output();
  std::vector<std::string> taken;
  taken.swap(lines_);
  return taken;
}

void Recorder::flush_output() {
  if (!pending_output_) return;
  // Pushes straight into lines_ because add() calls flush_output() itself, and with
  // pending_output_ still set that would recurse without end. Quoting waits until here so that the
  // merged text is escaped once, as a whole.
  lines_.push_back(channel_text_event("out", pending_output_->channel, pending_output_->text));
  pending_output_.reset();
}

void Recorder::out(int channel, std::string_view text) {
  // Chunks `ab` and `cd` for channel 1 become a single `out 1 "abcd"`. A chunk for another channel
  // closes the run first, so output alternating between two channels stays in its real order.
  if (pending_output_ && pending_output_->channel == channel) {
    pending_output_->text += text;
    return;
  }
  flush_output();
  pending_output_ = PendingOutput{channel, std::string(text)};
}

void Recorder::answer(const host::Event& event) {
  const int channel = event.channel;
  const int code = event.code;
  switch (event.answer) {
    case host::Answer::read_data: return add(reply_event(channel, "read", code) + " " + hex_bytes(event.text));
    case host::Answer::read_text: return add(reply_event(channel, "read", code) + " " + quote(event.text));
    case host::Answer::write_body: {
      const std::string_view body = event.text;
      // Only a body of exactly 60 bytes can be split into old and new; one of any other length is
      // shown whole as hex, so no byte is lost.
      if (body.size() != kChangeBodySize) return add(reply_event(channel, "write", code) + " " + hex_bytes(body));
      return add(reply_event(channel, "write", code) + " old=" + quote(field_text(body.substr(0, kFieldSize))) +
                 " new=" + quote(field_text(body.substr(kFieldSize))));
    }
    case host::Answer::write_text: return add(reply_event(channel, "write", code) + " " + quote(event.text));
    case host::Answer::reject: return add(channel_event("reply", channel) + " reject");
  }
}

void Recorder::take(const host::Event& event) {
  using Kind = host::Event::Kind;
  const int channel = event.channel;
  switch (event.kind) {
    case Kind::out: return out(channel, event.text);
    case Kind::inject: return add(channel_text_event("inject", channel, event.text));
    case Kind::refused: return add(channel_text_event("refused", channel, event.text));
    case Kind::status: return add(channel_event("status", channel) + " " + std::to_string(event.code));
    case Kind::disconnect: return add(channel_event("disconnect", channel));
    case Kind::bye: return add(channel_text_event("bye", channel, event.text));
    case Kind::console: return add("console " + quote(event.caption) + " " + quote(event.text));
    case Kind::exit: return add(channel_event("exit", channel));
    case Kind::relog: return add(channel_event("relog", channel));
    case Kind::denied: return add(channel_event("denied", channel));
    // Freeing a channel is not an event of its own: the cause (relog,
    // disconnect, bye, logoff) already is.
    case Kind::hangup: return;
    case Kind::answer: return answer(event);
  }
}

}  // namespace scenario
