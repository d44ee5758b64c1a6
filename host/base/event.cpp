// event.cpp -- the current event sink.
#include "host/base/event.h"

namespace host {
namespace {
EventSink* sink = nullptr;
}  // namespace

void report(const Event& event) {
  if (sink != nullptr) sink->take(event);
}

EventSink* exchange_event_sink(EventSink* replacement) {
  EventSink* previous = sink;
  sink = replacement;
  return previous;
}

}  // namespace host
