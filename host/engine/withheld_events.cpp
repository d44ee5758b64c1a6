// withheld_events.cpp -- holding a call's events as records; texts are
// copied into the one text buffer, since the host's own buffers are reused.
#include "host/engine/withheld_events.h"

#include <cstring>

namespace host {

WithheldEvents::Span WithheldEvents::keep(std::string_view text) {
  if (text.empty()) return {};
  // The last text held lies within texts_: compared in place.
  if (text.size() == last_text_.size && std::memcmp(texts_.data() + last_text_.offset, text.data(), text.size()) == 0)
    return last_text_;
  last_text_ = Span{texts_.size(), text.size()};
  texts_.append(text);
  return last_text_;
}

void WithheldEvents::take(const Event& event) {
  if (event.kind == Event::Kind::answer) answered_ = true;
  Held& held = held_.emplace_back(Held{event, keep(event.caption), keep(event.text)});
  held.event.caption = {};
  held.event.text = {};
}

void WithheldEvents::release_to(EventSink& target) {
  // A sink may start a host call of its own, which holds its events here:
  // the events being released are taken out first, their buffers put back
  // afterwards to be reused.
  std::vector<Held> held;
  std::string texts;
  held.swap(held_);
  texts.swap(texts_);
  drop();
  for (const Held& h : held) {
    Event event = h.event;
    event.caption = std::string_view(texts).substr(h.caption.offset, h.caption.size);
    event.text = std::string_view(texts).substr(h.text.offset, h.text.size);
    target.take(event);
  }
  if (held_.empty() && held.capacity() > held_.capacity()) {
    held.clear();
    held_.swap(held);
  }
  if (texts_.empty() && texts.capacity() > texts_.capacity()) {
    texts.clear();
    texts_.swap(texts);
  }
}

void WithheldEvents::drop() {
  held_.clear();
  texts_.clear();
  last_text_ = {};
  answered_ = false;
}

}  // namespace host
