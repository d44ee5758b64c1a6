// terminal_line.h -- INTERNAL. One terminal caller's line, whatever carries
// its bytes (a telnet connection, a WebSocket of the browser terminal): the
// channel it holds, the terminal dialogue on it, the line editing of what he
// types and the limits every terminal caller is held to.
//
// The transport only moves bytes.  The line feeds what arrives to the telnet
// codec (line editing, echo, the window size), hands each typed line to the
// dialogue and writes what the engine sends to the channel, gathered and
// sent once per turn of the loop (the echo of a line, its answer and the
// next prompt together), one write in flight at a time; a hang-up closes the
// transport only once everything gathered is written, so the last text (a
// goodbye, an alert) always arrives.
// The channel is given back to the board (detach) after the transport
// closed, from a completion handler, never from inside a host call.
//
// Limits keep a caller from holding a channel or memory for nothing: a
// caller who types nothing for the board's idle_limit is hung up, so is one
// who has not logged on within its logon_time of connecting (typing or not),
// one who leaves more than kMaxQueuedBytes of output unread is cut off, and
// an address may hold at most unauthenticated_per_address terminal lines,
// telnet and browser together, that have not logged on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/server/terminal/terminal_dialogue.h"

namespace host::server {

class Board;

// What carries a terminal line's bytes.
class LineTransport {
 public:
  virtual ~LineTransport() = default;
  // What the caller is, for the audit and the console: "telnet" and such.
  virtual std::string_view kind() const = 0;
  // The caller's IP address ("unknown" when it cannot be told).
  virtual std::string address() const = 0;
  // The bytes the line opens with before any text (option negotiation).
  virtual std::string greeting() const = 0;
  // TEXT (plain text with LF line ends) as the bytes to send.
  virtual std::string encode(std::string_view text) const = 0;
  // Reads the next bytes from the caller, in the form the telnet codec
  // takes; calls GOT(true, BYTES), or GOT(false, {}) once the caller is gone.
  virtual void read(std::function<void(bool ok, std::string_view bytes)> got) = 0;
  // Sends BYTES, one write at a time; calls DONE(whether they went out).
  virtual void write(const std::string& bytes, std::function<void(bool ok)> done) = 0;
  // Ends the connection; a read or write still waiting completes as failed.
  virtual void close() = 0;
  // The logon the caller made before the line opened (SSH's user name and
  // password), handed over once; none by default.
  virtual GivenLogon take_logon() { return {}; }
};

// Opens a terminal line on TRANSPORT, a caller just connected: he gets a
// channel and the logon prompt, or is told why not and disconnected.
void start_terminal_line(Board& board, std::shared_ptr<LineTransport> transport);

}  // namespace host::server
