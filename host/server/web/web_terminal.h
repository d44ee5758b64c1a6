// web_terminal.h -- INTERNAL. The browser terminal: a WebSocket that
// carries a terminal line (terminal_line.h) like a telnet connection, with
// the same channel, logon, menu and limits.
//
// What the page and the board send each other:
//
//   text frame, page -> board     the bytes typed (UTF-8), as a telnet
//                                 client in character mode sends them
//   binary frame, page -> board   the window size: 4 bytes, columns then
//                                 rows, each 16 bits, high byte first (as
//                                 telnet's NAWS); other binary frames are
//                                 ignored
//   text frame, board -> page     what the terminal shows (UTF-8, CR LF line
//                                 ends); bytes that are not UTF-8 are shown
//                                 as U+FFFD
//
// The web client decides whether a request may open the terminal (web_client.cpp:
// Host, Origin, the visitor's cookie and token) before it is handed here.
#pragma once

#include <functional>
#include <string>

#include "host/server/web/web_connection.h"
#include "host/server/web/web_http.h"

namespace host::server {

class Board;

// Answers REQUEST, a WebSocket handshake read from STREAM (plain or TLS:
// ws: or wss:) from the caller at ADDRESS, and opens a terminal line on the
// WebSocket.  ON_CLOSE is called once the connection has ended (or the
// handshake failed).
void start_web_terminal(Board& board, web::AnyStream stream, const web::RequestMessage& request, std::string address,
                        std::function<void()> on_close);

}  // namespace host::server
