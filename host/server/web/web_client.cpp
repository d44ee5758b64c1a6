// web_client.cpp -- the web client's listener on the board's loop: accepts
// connections up to a limit in all and a limit per address, routes each
// request to the API or to the page's files, hands the browser terminal's
// WebSocket to a terminal line, refuses foreign Host and Origin headers, and
// expires idle visitors.  A WebSocket stays counted among its address's
// connections until it closes.  The HTTPS port shares the API, the
// visitors and the limits with the plain one; its connections make their
// TLS handshake (TLS 1.2 or later) within the head time first.
#include "host/server/web/web_client.h"

#include <boost/asio/ssl.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/server/board/board.h"
#include "host/server/net/accept_pacing.h"
#include "host/server/net/host_names.h"
#include "host/server/web/tls_certificate.h"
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
constexpr std::string_view kRefused = "HTTPS REFUSED";

using tcp = asio::ip::tcp;

class WebClient : public std::enable_shared_from_this<WebClient> {
 public:
  // TLS: the context of the HTTPS port, when there is one.
  WebClient(Board& board, std::optional<asio::ssl::context> tls)
      : board_(board), api_(board), sweep_(board.io()), tls_(std::move(tls)) {}

  // Serves the connections of ACCEPTOR: HTTPS when TLS, else plain HTTP.
  void listen(tcp::acceptor acceptor, bool tls) {
    const BoardSettings& settings = board_.settings();
    names_[tls].emplace(acceptor.local_endpoint().port(), settings.listen_address, settings.public_name, tls);
    accept(std::make_shared<tcp::acceptor>(std::move(acceptor)), tls);
  }

  void start_sweeping() { sweep(); }

 private:
  void accept(std::shared_ptr<tcp::acceptor> acceptor, bool tls) {
    acceptor->async_accept([self = shared_from_this(), acceptor, tls](const error_code& ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (!ec) self->open(std::move(socket), tls);
      accept_again(self->board_.io(), ec, [self, acceptor, tls] { self->accept(acceptor, tls); });
    });
  }

  // Serves SOCKET, unless the board or the caller's address holds as many
  // connections as allowed already: then it is closed at once.  Over TLS
  // the handshake comes first.
  void open(tcp::socket socket, bool tls) {
    error_code ec;
    tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec) return;
    const BoardSettings& settings = board_.settings();
    int& from_address = per_address_[remote.address()];
    // A trusted proxy carries every client's connections.
    const bool from_proxy = settings.trusted_proxies.contains(remote.address());
    if (connections_ >= kMaxConnections || (!from_proxy && from_address >= settings.http_connections_per_address)) {
      if (from_address == 0) per_address_.erase(remote.address());
      return;
    }
    ++connections_;
    ++from_address;
    if (!tls) return serve(web::PlainStream(std::move(socket)), remote.address(), false);
    auto stream = std::make_shared<web::TlsStream>(std::move(socket), *tls_);
    boost::beast::get_lowest_layer(*stream).expires_after(settings.http_head_time);
    stream->async_handshake(asio::ssl::stream_base::server, [self = shared_from_this(), stream,
                                                             address = remote.address()](const error_code& failure) {
      if (!failure) return self->serve(std::move(*stream), address, true);
      // A connection dropped before its hello (a browser's spare one) is
      // nothing to tell the sysop; a hello the board refuses is.
      if (failure.category() == asio::error::get_ssl_category())
        self->board_.audit_refusal(kRefused, address.to_string() + ": TLS handshake failed: " + failure.message());
      self->closed(address);
    });
  }

  // Reads and answers the requests of STREAM, a connection from ADDRESS.
  template <class Stream>
  void serve(Stream stream, const asio::ip::address& address, bool tls) {
    const BoardSettings& settings = board_.settings();
    auto self = shared_from_this();
    auto connection = std::make_shared<web::Connection<Stream>>(
        std::move(stream), web::ConnectionTimes{settings.http_head_time, settings.http_body_time},
        web::Forwarding{&settings.trusted_proxies, settings.proxy_header}, settings.served_over_https,
        [self, tls](const HttpRequest& request, const web::Reply& reply) { self->route(request, reply, tls); },
        [self, tls](const HttpRequest& request, HttpResponse* refusal) { return self->upgrade(request, refusal, tls); },
        [self, address] { self->closed(address); });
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
  // TLS: the request came to the HTTPS port.
  std::optional<HttpResponse> check_names(const HttpRequest& request, bool tls) const {
    const HostNames& names = *names_[tls];
    if (!names.accepts_host(request.header("host").value_or(""), request.local_address)) {
      return web::text_response(400, "Unknown Host header.");
    }
    std::optional<std::string_view> origin = request.header("origin");
    if (origin && !names.accepts_origin(*origin, request.local_address)) {
      return web::text_response(403, "Cross-origin requests are refused.");
    }
    return std::nullopt;
  }

  // Whether plain HTTP requests are answered with the HTTPS address.
  bool redirecting(bool tls) const { return !tls && board_.settings().http_redirects && names_[true].has_value(); }

  // The same target on the HTTPS port, under the name REQUEST's Host gave.
  HttpResponse redirect(const HttpRequest& request) const {
    std::string_view host = request.header("host").value_or("");
    host = host.substr(0, host.starts_with('[') ? host.find(']') + 1 : host.find(':'));
    const int port = board_.settings().https_port;
    HttpResponse response = web::text_response(308, "The page is served over https.");
    response.headers.emplace_back("Location", "https://" + std::string(host) +
                                                  (port == 443 ? "" : ":" + std::to_string(port)) +
                                                  std::string(request.message.target()));
    return response;
  }

  void route(const HttpRequest& request, const web::Reply& reply, bool tls) {
    if (auto refused = check_names(request, tls)) return reply(*refused);
    if (redirecting(tls)) return reply(redirect(request));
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
  web::Takeover upgrade(const HttpRequest& request, HttpResponse* refusal, bool tls) {
    std::optional<HttpResponse> refused = check_names(request, tls);
    if (!refused && redirecting(tls)) refused = web::text_response(403, "Open the terminal over https.");
    if (!refused && request.path != kTerminalPath) refused = web::text_response(404, "No WebSocket here.");
    if (!refused) refused = api_.check_terminal_visitor(request);
    if (refused) {
      *refusal = *refused;
      return nullptr;
    }
    return [self = shared_from_this(), request](web::AnyStream stream, std::function<void()> on_close) {
      start_web_terminal(self->board_, std::move(stream), request.message, request.remote_address, std::move(on_close));
    };
  }

  Board& board_;
  web::WebApi api_;
  asio::steady_timer sweep_;
  std::optional<asio::ssl::context> tls_;
  std::optional<HostNames> names_[2];  // of the plain port, of the HTTPS port
  int connections_ = 0;
  std::map<asio::ip::address, int> per_address_;  // connections open, by the caller's address
};

// A listening socket on the board's listen address and PORT.
Status listen_on(Board& board, int port, std::string_view what, tcp::acceptor* acceptor) {
  const BoardSettings& settings = board.settings();
  error_code ec;
  asio::ip::address address = asio::ip::make_address(settings.listen_address, ec);
  if (ec) return Status::Error("web client: bad listen address " + settings.listen_address);
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor->bind(endpoint, ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return Status::Error("web client: cannot listen for " + std::string(what) + " on " + settings.listen_address + ":" +
                         std::to_string(port) + ": " + ec.message());
  }
  return Status::Ok();
}

// The HTTPS port's TLS: the certificate (tls_certificate.h), TLS 1.2 and
// later, no renegotiation.
Status tls_context(Board& board, std::optional<asio::ssl::context>* context) {
  TlsCertificate certificate;
  Status s = load_tls_certificate(board.settings(), &certificate);
  if (!s.ok()) return s;
  if (certificate.made)
    board.audit("BOARD", "made the self-signed HTTPS certificate " + certificate.certificate.string());
  board.note_identity("HTTPS certificate " + certificate.fingerprint);
  context->emplace(asio::ssl::context::tls_server);
  (*context)->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                          asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                          SSL_OP_NO_RENEGOTIATION);
  if (SSL_CTX_set_min_proto_version((*context)->native_handle(), TLS1_2_VERSION) != 1)
    return Status::Error("cannot hold HTTPS to TLS 1.2 and later");
  error_code ec;
  (*context)->use_certificate_chain_file(certificate.certificate.string(), ec);
  if (ec)
    return Status::Error("cannot use the HTTPS certificate " + certificate.certificate.string() + ": " + ec.message());
  (*context)->use_private_key_file(certificate.key.string(), asio::ssl::context::pem, ec);
  if (ec) return Status::Error("cannot use the HTTPS key " + certificate.key.string() + ": " + ec.message());
  return Status::Ok();
}

}  // namespace

Status start_web_client(Board& board) {
  const BoardSettings& settings = board.settings();
  if (settings.http_port == 0 && settings.https_port == 0) return Status::Ok();
  std::optional<asio::ssl::context> tls;
  if (settings.https_port != 0) {
    Status s = tls_context(board, &tls);
    if (!s.ok()) return s;
  }
  auto client = std::make_shared<WebClient>(board, std::move(tls));
  for (const bool over_tls : {false, true}) {
    const int port = over_tls ? settings.https_port : settings.http_port;
    if (port == 0) continue;
    tcp::acceptor acceptor(board.io());
    Status s = listen_on(board, port, over_tls ? "https" : "http", &acceptor);
    if (!s.ok()) return s;
    client->listen(std::move(acceptor), over_tls);
  }
  client->start_sweeping();
  return Status::Ok();
}

}  // namespace host::server
