// telnet_socket.h -- what both load generators need of a telnet connection
// to the board on loopback: connecting, and the text of what it sent with
// the telnet commands taken out.
#pragma once

#include <cstddef>
#include <string>

namespace load {

// A non-blocking, no-delay TCP connection to 127.0.0.1:PORT; -1 on failure
// (errno says why).
int connect_loopback(int port);

// The bytes of one read without telnet commands (IAC sequences); a sequence
// split across reads is rare enough on loopback to be dropped whole.
std::string without_telnet_commands(const char* data, size_t size);

}  // namespace load
