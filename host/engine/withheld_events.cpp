// withheld_events.cpp -- holding a call's events as closures that replay
// them; texts are copied, since the host's buffers are reused.
#include "host/engine/withheld_events.h"

#include <string>

namespace host {

void WithheldEvents::release_to(Events& target) {
  for (const auto& event : held_) event(target);
  drop();
}

void WithheldEvents::out(int channel, std::string_view text) {
  held_.push_back([channel, t = std::string(text)](Events& e) { e.out(channel, t); });
}
void WithheldEvents::inject(int channel, std::string_view text) {
  held_.push_back([channel, t = std::string(text)](Events& e) { e.inject(channel, t); });
}
void WithheldEvents::refused(int channel, std::string_view text) {
  held_.push_back([channel, t = std::string(text)](Events& e) { e.refused(channel, t); });
}
void WithheldEvents::status(int channel, int code) {
  held_.push_back([channel, code](Events& e) { e.status(channel, code); });
}
void WithheldEvents::disconnect(int channel) {
  held_.push_back([channel](Events& e) { e.disconnect(channel); });
}
void WithheldEvents::bye(int channel, std::string_view text) {
  held_.push_back([channel, t = std::string(text)](Events& e) { e.bye(channel, t); });
}
void WithheldEvents::console(std::string_view caption, std::string_view text) {
  held_.push_back([c = std::string(caption), t = std::string(text)](Events& e) { e.console(c, t); });
}
void WithheldEvents::exit(int channel) {
  held_.push_back([channel](Events& e) { e.exit(channel); });
}
void WithheldEvents::relog(int channel) {
  held_.push_back([channel](Events& e) { e.relog(channel); });
}
void WithheldEvents::denied(int channel) {
  held_.push_back([channel](Events& e) { e.denied(channel); });
}
void WithheldEvents::hangup(int channel) {
  held_.push_back([channel](Events& e) { e.hangup(channel); });
}
void WithheldEvents::reply_read_data(int channel, int code, std::string_view bytes) {
  answered_ = true;
  held_.push_back([channel, code, b = std::string(bytes)](Events& e) { e.reply_read_data(channel, code, b); });
}
void WithheldEvents::reply_read_text(int channel, int code, std::string_view text) {
  answered_ = true;
  held_.push_back([channel, code, t = std::string(text)](Events& e) { e.reply_read_text(channel, code, t); });
}
void WithheldEvents::reply_write_body(int channel, int code, std::string_view body) {
  answered_ = true;
  held_.push_back([channel, code, b = std::string(body)](Events& e) { e.reply_write_body(channel, code, b); });
}
void WithheldEvents::reply_write_text(int channel, int code, std::string_view text) {
  answered_ = true;
  held_.push_back([channel, code, t = std::string(text)](Events& e) { e.reply_write_text(channel, code, t); });
}
void WithheldEvents::reply_reject(int channel) {
  answered_ = true;
  held_.push_back([channel](Events& e) { e.reply_reject(channel); });
}

}  // namespace host
