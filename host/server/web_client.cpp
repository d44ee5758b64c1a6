// web_client.cpp -- the web client's listener on the board's loop: accepts
// connections up to a limit, routes each request to the API or to the
// page's files, refuses foreign Host and Origin headers, and expires idle
// visitors.
#include "host/server/web_client.h"

#include <memory>
#include <set>
#include <string>

#include "host/server/accept_pacing.h"
#include "host/server/board.h"
#include "host/server/web_api.h"
#include "host/server/web_connection.h"
#include "host/server/web_static.h"

namespace host::server {
namespace {

using web::HttpRequest;
using web::HttpResponse;

// Runs the HTTP listener as one self-owning object on the board's io context. start_web_client
// opens and binds the acceptor synchronously, so failures come back as a Status, and then hands it
// to a WebClient. That object lives through the shared pointers held by its pending accept, its
// sweep timer and its connections' routers. An accepted socket becomes a web::Connection, which
// passes a parsed request to route() and sends back the response it returns.
constexpr int kMaxConnections = 64;
constexpr auto kSweepInterval = std::chrono::seconds(5);

class WebClient : public std::enable_shared_from_this<WebClient> {
 public:
  WebClient(Board& board, asio::ip::tcp::acceptor acceptor)
      : board_(board), api_(board), acceptor_(std::move(acceptor)), sweep_(board.io()) {
    std::string port = std::to_string(acceptor_.local_endpoint().port());
    for (const std::string& name : {board.settings().listen_address, std::string("127.0.0.1"), std::string("localhost")}) {
      allowed_hosts_.insert(name + ":" + port);
    }
  }

  void start() {
    // Both loops call shared_from_this(), which needs an owning shared_ptr, so they cannot be
    // started from the constructor.
    accept();
    sweep();
  }

 private:
  void accept() {
    acceptor_.async_accept([self = shared_from_this()](const asio::error_code& ec, asio::ip::tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      // At the limit the socket is not taken over and closes when this handler returns, without an
      // HTTP answer. The count rises before the connection exists and falls in its destructor
      // through the second callback, which keeps the two paired.
      if (!ec && self->connections_ < kMaxConnections) {
        ++self->connections_;
        auto connection = std::make_shared<web::Connection>(
            std::move(socket), [self](const HttpRequest& request) { return self->route(request); },
            [self] { --self->connections_; });
        connection->start();
      }
      accept_again(self->board_.io(), ec, [self] { self->accept(); });
    });
  }

  void sweep() {
    sweep_.expires_after(kSweepInterval);
    sweep_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (ec) return;
      self->api_.sweep();
      self->sweep();
    });
  }

  // Requests must name this server in Host (a page under another name that
  // resolves to loopback gets nothing) and, when they carry an Origin, come
  // from the page itself.
  HttpResponse route(const HttpRequest& request) {
    std::string host(request.header("host").value_or(""));
    if (!allowed_hosts_.contains(host)) return web::text_response(400, "Unknown Host header.");
    std::optional<std::string_view> origin = request.header("origin");
    // A request without an Origin passes. When there is one, scheme, name and port must all agree
    // with Host, so an https origin or the literal null gets 403.
    if (origin && *origin != "http://" + host) return web::text_response(403, "Cross-origin requests are refused.");
    if (request.path.starts_with("/api/")) {
      if (request.method == "HEAD") return web::text_response(405, "Use GET or POST for the API.");
      return api_.handle(request);
    }
    if (request.method == "POST") return web::text_response(405, "Only the API accepts POST.");
    return web::serve_static(board_.settings().web_root, request.path);
  }

  Board& board_;
  web::WebApi api_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer sweep_;
  std::set<std::string> allowed_hosts_;
  int connections_ = 0;
};

}  // namespace

Status start_web_client(Board& board) {
  const BoardSettings& settings = board.settings();
  // Port 0 means the web client is switched off, which counts as success; it never asks the system
  // for a free port.
  if (settings.http_port == 0) return Status::Ok();
  asio::error_code ec;
  asio::ip::address address = asio::ip::make_address(settings.listen_address, ec);
  if (ec) return Status::Error("web client: bad listen address " + settings.listen_address);
  asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.http_port));
  asio::ip::tcp::acceptor acceptor(board.io());
  // The chain stops at the first step that fails, so ec still holds that step's error for the
  // message. Address reuse has to be set between open and bind to take effect.
  if (acceptor.open(endpoint.protocol(), ec) || acceptor.set_option(asio::socket_base::reuse_address(true), ec) ||
      acceptor.bind(endpoint, ec) || acceptor.listen(asio::socket_base::max_listen_connections, ec)) {
    return Status::Error("web client: cannot listen on " + settings.listen_address + ":" +
                         std::to_string(settings.http_port) + ": " + ec.message());
  }
  // The temporary pointer dies here; the handlers queued by start() own the object from then on.
  std::make_shared<WebClient>(board, std::move(acceptor))->start();
  return Status::Ok();
}

}  // namespace host::server
