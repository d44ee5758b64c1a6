// telnet_listener.h -- INTERNAL. The board's telnet port: accepts callers
// on the board's loop, gives each connection a channel (up to nterms) and a
// terminal dialogue, and turns away callers when the board is full.
#pragma once

#include "host/base/status.h"

namespace host::server {

class Board;

// Starts listening on the board's listen_address and telnet_port (nothing
// when the port is 0).  Returns an error when the port cannot be opened.
Status start_telnet_listener(Board& board);

}  // namespace host::server
