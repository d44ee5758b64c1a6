// web_client.h -- INTERNAL. The graphical client as a web page: an HTTP
// server on the board's loop that serves the page and carries its requests
// to the module's agent on a channel of the client's own.
#pragma once

#include "host/base/status.h"

namespace host::server {

class Board;

// Starts listening on the board's http_port (nothing when it is 0).
Status start_web_client(Board& board);

}  // namespace host::server
