// event.h -- INTERNAL. What the module does through the host, as seen from
// outside: one event is one value.
//
// The host reports every visible effect of a host call as an Event: text
// sent or injected to a channel, statuses, disconnects, console entries,
// client answers, and the host's own reactions (exit, relog, denied).  The
// scenario runner records them; the board turns them into terminal and web
// output.  They go to one sink, the current one (report); the engine puts a
// call's events aside until it has committed (engine/withheld_events.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

// Which of the client answers an answer event is.
enum class Answer : std::uint8_t {
  read_data,   // rsp2read: TEXT holds the bytes
  read_text,   // r2rprf
  write_body,  // rsp2write: TEXT holds the body
  write_text,  // r2wprf
  reject,      // rejectreq: CODE 0, no text
};

struct Event {
  enum class Kind : std::uint8_t {
    out,         // outprf
    inject,      // injoth
    refused,     // injoth answered 0
    status,      // btuinj: CODE
    disconnect,  // bbsdsc
    bye,         // byenow
    console,     // shocst: CAPTION and TEXT
    exit,        // the input routine answered 0
    relog,       // the host re-logged the user
    denied,      // the password check refused a logon
    hangup,      // the channel was freed (any cause)
    answer,      // a client answer: ANSWER, CODE, TEXT
  };

  Kind kind = Kind::out;
  int channel = 0;
  int code = 0;
  Answer answer = Answer::reject;
  std::string_view caption;
  // Valid only while the sink takes the event: the host's buffers are reused.
  std::string_view text;
};

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Takes EVENT; its texts live only until this returns.
  virtual void take(const Event& event) = 0;
};

// A sink that keeps nothing: for hosts driven by tools that look only at
// what is stored or at crashes (fuzzers, some tests).
class DiscardedEvents : public EventSink {
 public:
  void take(const Event&) override {}
};

// Passes EVENT to the current sink; without one it is dropped.
void report(const Event& event);
// Makes REPLACEMENT (may be null) the current sink and returns the previous one.
EventSink* exchange_event_sink(EventSink* replacement);

}  // namespace host
