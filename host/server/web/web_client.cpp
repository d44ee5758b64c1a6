// web_client.cpp -- the web client's listener on the board's loop: accepts
// connections up to a limit in all and a limit per address, routes each
// request to the API or to the page's files, hands the browser terminal's
// WebSocket to a terminal line, refuses foreign Host and Origin headers, and
// expires idle visitors.  A WebSocket stays counted among its address's
// connections until it closes.
#include "host/server/web/web_client.h"

#include <map>
#include <memory>
#include <string>

#include "host/server/board/board.h"
#include "host/server/net/accept_pacing.h"
#include "host/server/net/host_names.h"
#include "host/server/web/web_api.h"
#include "host/server/web/web_connection.h"
#include "host/server/web/web_static.h"
#include "host/server/web/web_terminal.h"

namespace host::server {
namespace {

using web::HttpRequest;
using web::HttpResponse;

constexpr int kMaxConnections = 64;
constexpr auto kSweepInterval = std::chrono::seconds(5);
constexpr std::string_view kTerminalPath = "/api/terminal";

class WebClient : public std::enable_shared_from_this<WebClient> {
 public:
  WebClient(Board& board, asio::ip::tcp::acceptor acceptor)
      : board_(board),
        api_(board),
        acceptor_(std::move(acceptor)),
        sweep_(board.io()),
        names_(acceptor_.local_endpoint().port(), board.settings().listen_address, board.settings().public_name) {}

  void start() {
    accept();
    sweep();
  }

 private:
  void accept() {
    acceptor_.async_accept([self = shared_from_this()](const error_code& ec, asio::ip::tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (!ec) self->open(std::move(socket));
      accept_again(self->board_.io(), ec, [self] { self->accept(); });
    });
  }

  // Serves SOCKET, unless the board or the caller's address holds as many
  // connections as allowed already: then it is closed at once.
  void open(asio::ip::tcp::socket socket) {
    error_code ec;
    asio::ip::tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec) return;
    const BoardSettings& settings = board_.settings();
    // A trusted proxy carries every client's connections.
    const bool from_proxy = settings.trusted_proxies.contains(remote.address());
    int& from_address = per_address_[remote.address()];
    if (connections_ >= kMaxConnections || (!from_proxy && from_address >= settings.http_connections_per_address)) {
      if (from_address == 0) per_address_.erase(remote.address());
      return;
    }
    ++connections_;
    ++from_address;
    auto self = shared_from_this();
    auto connection = std::make_shared<web::Connection>(
        std::move(socket), web::ConnectionTimes{settings.http_head_time, settings.http_body_time},
        web::Forwarding{&settings.trusted_proxies, settings.proxy_header},
        [self](const HttpRequest& request, const web::Reply& reply) { self->route(request, reply); },
        [self](const HttpRequest& request, HttpResponse* refusal) { return self->upgrade(request, refusal); },
        [self, address = remote.address()] { self->closed(address); });
    connection->start();
  }

  void closed(const asio::ip::address& address) {
    --connections_;
    auto it = per_address_.find(address);
    if (it != per_address_.end() && --it->second == 0) per_address_.erase(it);
  }

  void sweep() {
    sweep_.expires_after(kSweepInterval);
    sweep_.async_wait([self = shared_from_this()](const error_code& ec) {
      if (ec) return;
      self->api_.sweep();
      self->sweep();
    });
  }

  // Requests must name this server in Host (a page under another name that
  // resolves to the board gets nothing) and, when they carry an Origin, come
  // from the page itself.
  // Returns the refusal of a request with a foreign Host or Origin, if any.
  std::optional<HttpResponse> check_names(const HttpRequest& request) const {
    if (!names_.accepts_host(request.header("host").value_or(""), request.local_address)) {
      return web::text_response(400, "Unknown Host header.");
    }
    std::optional<std::string_view> origin = request.header("origin");
    if (origin && !names_.accepts_origin(*origin, request.local_address)) {
      return web::text_response(403, "Cross-origin requests are refused.");
    }
    return std::nullopt;
  }

  void route(const HttpRequest& request, const web::Reply& reply) {
    if (auto refused = check_names(request)) return reply(*refused);
    if (request.path == kTerminalPath) return reply(web::text_response(426, "Open the terminal as a WebSocket."));
    if (request.path.starts_with("/api/")) {
      if (request.method() == "HEAD") return reply(web::text_response(405, "Use GET or POST for the API."));
      return api_.handle(request, reply);
    }
    if (request.method() == "POST") return reply(web::text_response(405, "Only the API accepts POST."));
    reply(web::serve_static(board_.settings().web_root, request.path));
  }

  // The browser terminal's WebSocket, under the same rules as every request
  // and the API's: known Host and Origin, a visitor's cookie and token.
  web::Takeover upgrade(const HttpRequest& request, HttpResponse* refusal) {
    std::optional<HttpResponse> refused = check_names(request);
    if (!refused && request.path != kTerminalPath) refused = web::text_response(404, "No WebSocket here.");
    if (!refused) refused = api_.check_terminal_visitor(request);
    if (refused) {
      *refusal = *refused;
      return nullptr;
    }
    return [self = shared_from_this(), request](boost::beast::tcp_stream stream, std::function<void()> on_close) {
      start_web_terminal(self->board_, std::move(stream), request.message, request.remote_address, std::move(on_close));
    };
  }

  Board& board_;
  web::WebApi api_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer sweep_;
  HostNames names_;
  int connections_ = 0;
  std::map<asio::ip::address, int> per_address_;  // connections open, by the caller's address
};

}  // namespace

Status start_web_client(Board& board) {
  const BoardSettings& settings = board.settings();
  if (settings.http_port == 0) return Status::Ok();
  error_code ec;
  asio::ip::address address = asio::ip::make_address(settings.listen_address, ec);
  if (ec) return Status::Error("web client: bad listen address " + settings.listen_address);
  asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.http_port));
  asio::ip::tcp::acceptor acceptor(board.io());
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return Status::Error("web client: cannot listen on " + settings.listen_address + ":" +
                         std::to_string(settings.http_port) + ": " + ec.message());
  }
  std::make_shared<WebClient>(board, std::move(acceptor))->start();
  return Status::Ok();
}

}  // namespace host::server
