// net.h -- INTERNAL. The networking library of the board: Boost.Asio, under
// the short name `asio`, and the error code its operations report.
//
// The board speaks HTTP through Boost.Beast, which is built on Boost.Asio;
// the telnet side, the console and the timers share the same io_context, so
// the whole board uses Boost.Asio rather than two Asio libraries side by side.
#pragma once

#include <boost/asio.hpp>

namespace host::server {

namespace asio = boost::asio;
using error_code = boost::system::error_code;

}  // namespace host::server
