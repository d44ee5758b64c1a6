// recorder.cpp -- event rendering (see recorder.h).
#include "host/scenario/recorder.h"

#include "host/scenario/render.h"

namespace scenario {
namespace {

std::string channel_event(std::string_view name, int channel) {
  return std::string(name) + " " + std::to_string(channel);
}

std::string channel_text_event(std::string_view name, int channel, std::string_view text) {
  return channel_event(name, channel) + " " + quote(text);
}

std::string reply_event(int channel, std::string_view kind, int code) {
  return "reply " + std::to_string(channel) + " " + std::string(kind) + " " + std::to_string(code);
}

// The two 30-byte fields of a change request body.
constexpr size_t kFieldSize = 30;
constexpr size_t kChangeBodySize = 2 * kFieldSize;

}  // namespace

void Recorder::add(std::string line) {
  flush_output();
  lines_.push_back(std::move(line));
}

std::vector<std::string> Recorder::take() {
  flush_output();
  std::vector<std::string> taken;
  taken.swap(lines_);
  return taken;
}

void Recorder::flush_output() {
  if (!pending_output_) return;
  lines_.push_back(channel_text_event("out", pending_output_->channel, pending_output_->text));
  pending_output_.reset();
}

void Recorder::out(int channel, std::string_view text) {
  if (pending_output_ && pending_output_->channel == channel) {
    pending_output_->text += text;
    return;
  }
  flush_output();
  pending_output_ = PendingOutput{channel, std::string(text)};
}

void Recorder::inject(int channel, std::string_view text) { add(channel_text_event("inject", channel, text)); }
void Recorder::refused(int channel, std::string_view text) { add(channel_text_event("refused", channel, text)); }
void Recorder::status(int channel, int code) { add(channel_event("status", channel) + " " + std::to_string(code)); }
void Recorder::disconnect(int channel) { add(channel_event("disconnect", channel)); }
void Recorder::bye(int channel, std::string_view text) { add(channel_text_event("bye", channel, text)); }
void Recorder::console(std::string_view caption, std::string_view text) {
  add("console " + quote(caption) + " " + quote(text));
}
void Recorder::exit(int channel) { add(channel_event("exit", channel)); }
void Recorder::relog(int channel) { add(channel_event("relog", channel)); }
void Recorder::denied(int channel) { add(channel_event("denied", channel)); }
// Freeing a channel is not an event of its own: the cause (relog,
// disconnect, bye, logoff) already is.
void Recorder::hangup(int) {}

void Recorder::reply_read_data(int channel, int code, std::string_view bytes) {
  add(reply_event(channel, "read", code) + " " + hex_bytes(bytes));
}
void Recorder::reply_read_text(int channel, int code, std::string_view text) {
  add(reply_event(channel, "read", code) + " " + quote(text));
}
void Recorder::reply_write_body(int channel, int code, std::string_view body) {
  if (body.size() != kChangeBodySize) {
    add(reply_event(channel, "write", code) + " " + hex_bytes(body));
    return;
  }
  add(reply_event(channel, "write", code) + " old=" + quote(field_text(body.substr(0, kFieldSize))) +
      " new=" + quote(field_text(body.substr(kFieldSize))));
}
void Recorder::reply_write_text(int channel, int code, std::string_view text) {
  add(reply_event(channel, "write", code) + " " + quote(text));
}
void Recorder::reply_reject(int channel) { add(channel_event("reply", channel) + " reject"); }

}  // namespace scenario
