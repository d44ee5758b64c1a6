// web_client.h -- INTERNAL. The graphical client as a web page: an HTTP
// server on the board's loop that serves the page and carries its requests
// to the module's agent on a channel of the client's own.
#pragma once

#include "host/base/status.h"

namespace host::server {

class Board;

// Starts listening on the board's http_port and https_port (nothing on a
// port that is 0); for HTTPS first reads or makes the certificate
// (tls_certificate.h) and notes its fingerprint.  Returns an error when a
// port cannot be opened or the certificate cannot be used.
Status start_web_client(Board& board);

}  // namespace host::server
