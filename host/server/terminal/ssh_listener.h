// ssh_listener.h -- INTERNAL. The board's SSH port (libssh in server mode):
// a caller whose client has made the key exchange, authenticated and asked
// for a shell on a pty gets a terminal line (terminal_line.h), the same as a
// telnet caller's: channel, dialogue, line editing, paging, window size (the
// pty's, and every window change), idle and logon limits, per-address caps
// and the logon throttle.
//
// libssh runs non-blocking on the board's loop: asio says when the socket
// can be read (or written, while libssh holds output), and the connection
// then lets libssh take what has come and send what waits.  A worker
// thread would have to hand every byte, every window change and every
// hang-up across to the loop, under a lock, and be joined at shutdown; on
// the loop the SSH line is one more transport whose completions run where
// the line's do, like telnet's.
//
// Authentication: the user name is the handle (blanks allowed), the
// password (password or keyboard-interactive method) the board password.
// Neither is judged by SSH: the line logs the caller on with them through
// the board's own logon -- its guard and throttle, its password check away
// from the loop, its wording when refused -- and a refused caller is at the
// board's handle prompt, as a telnet caller who mistyped, so SSH's answer
// never tells a handle that exists from one that does not.  The user name
// `new` needs no password and begins the sign-up.
//
// Only one session channel with a pty and a shell is served: exec,
// subsystems (sftp), shells without a pty, other channels and port, X11 or
// agent forwarding are refused.  A connection must reach its shell within
// kSetupTime and kMaxAuthRequests authentication requests; an address may
// hold unauthenticated_per_address connections that have not (0: no
// limit), the board kMaxSettingUp.  A connection that speaks no SSH or
// fails its key exchange is closed, the console naming its address
// (Board::audit_refusal, bounded).
#pragma once

#include "host/base/status.h"

namespace host::server {

class Board;

// Reads or makes the host key (ssh_host_key.h), notes its fingerprint and
// starts listening on the board's listen_address and ssh_port (nothing when
// the port is 0).  Returns an error when the key or the port fails.
Status start_ssh_listener(Board& board);

}  // namespace host::server
