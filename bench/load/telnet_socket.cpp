// telnet_socket.cpp -- loopback telnet connections for the load generators.
#include "bench/load/telnet_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace load {
namespace {
constexpr unsigned char kIac = 255;
constexpr unsigned char kFirstOptionVerb = 251;  // WILL, WONT, DO, DONT take an option byte
}  // namespace

int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connects while the socket still blocks, so success or failure is known on return; O_NONBLOCK
  // is set only afterwards.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// Keeps no state between calls, so each buffer is read as if it began outside a command.
std::string without_telnet_commands(const char* data, size_t size) {
  std::string text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c != kIac) {
      text.push_back(static_cast<char>(c));
      continue;
    }
    // A doubled 255 is telnet's escape for one data byte of 255, so one is kept and the other
    // skipped.
    if (i + 1 < size && static_cast<unsigned char>(data[i + 1]) == kIac) {
      text.push_back(static_cast<char>(c));
      ++i;
    } else if (i + 1 < size && static_cast<unsigned char>(data[i + 1]) >= kFirstOptionVerb) {
      // Together with the loop's own step this passes three bytes: in 255 251 1 the command, its
      // verb and the option all go.
      i += 2;
    } else {
      i += 1;
    }
  }
  return text;
}

}  // namespace load
