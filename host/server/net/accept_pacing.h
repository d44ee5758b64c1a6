// accept_pacing.h -- INTERNAL. How the listeners go on after an accept.
//
// An accept that fails (out of file descriptors, say) usually fails again at
// once; retrying immediately would spin the board's one thread.  After a
// failure the next accept waits a moment, so callers already on line are
// served meanwhile.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "host/base/requires.h"
#include "host/server/net/net.h"

namespace host::server {

// Calls ACCEPT_NEXT: at once after a successful accept (EC clear), after a
// short pause otherwise.  REQUIRES: EC is not operation_aborted (the
// listener is closing; the caller stops instead).
inline void accept_again(asio::io_context& io, const error_code& ec, std::function<void()> accept_next) {
  REQUIRES(ec != asio::error::operation_aborted);
  if (!ec) {
    accept_next();
    return;
  }
  auto pause = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(100));
  pause->async_wait([pause, accept_next = std::move(accept_next)](const error_code&) { accept_next(); });
}

}  // namespace host::server
