// web_api.cpp -- the endpoints of the web page's API (listed in web_api.h).
//
// Each agent endpoint makes one host call on the visitor's channel and reads
// the module's answer, which the board has handed to the visitor's session
// during that call.  Passwords are passed to the host's log-on and never
// kept, logged or echoed.
#include "host/server/web/web_api.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "host/api/host_services.h"
#include "host/base/requires.h"
#include "host/engine/host.h"
#include "host/server/logon/change_quote.h"
#include "host/server/logon/logon_attempt.h"
#include "host/server/logon/signup_rules.h"
#include "host/server/text/typed_text.h"
#include "host/server/web/long_handle_refusal.h"

namespace host::server::web {
namespace {

// Turns the page's requests into sign-ups, log-ons and host calls, and their outcomes into JSON.
// handle() passes a request to answer(), which finds the session, checks the anti-forgery token
// and picks the endpoint. A log-on or sign-up that gets past its checks returns nothing there and
// answers through the Reply instead. The WebSession holds the visitor's channel: log_on() attaches
// it, agent_request() calls the host on it, release() gives it back. A page must ask for
// /api/session first, as that makes the session and hands out the token the other requests need.
constexpr std::string_view kCookie = "vidirero_session";
// A browser that has logged on carries this id for a year: the logon guard
// knows it for the accounts logged on with it (logon_guard.h).
constexpr std::string_view kDeviceCookie = "vidirero_device";
constexpr size_t kDeviceBytes = 16;  // 128 bits, as hex
constexpr std::string_view kDeviceLifetime = "31536000";
constexpr std::string_view kTokenHeader = "x-vidirero-token";
constexpr size_t kMaxPasswordBytes = 128;
constexpr size_t kFieldBytes = HANDLE_SIZE;          // one field of a write body
constexpr size_t kMaxHandleBytes = HANDLE_SIZE - 1;  // room for the zero byte
// Well above what a field holds, so that a handle too long for the request still gets through
// handle_fields() and is answered by long_handle_refusal() rather than as a malformed form.
constexpr size_t kMaxTypedBytes = 256;               // a proposal, as a terminal line at most

// One endpoint that becomes a host call: the HTTP method it takes, the name the host is called
// with, and whether it is a write, which needs a form with two handles, or a read, which sends no
// body.
struct AgentRoute {
  std::string_view path;
  std::string_view method;
  std::string_view request_name;
  bool write;
};

constexpr AgentRoute kAgentRoutes[] = {
    {"/api/entry", "GET", "sau:renentry", false},    {"/api/welcome", "GET", "sau:renwelcome", false},
    {"/api/help", "GET", "sau:renhelp", false},      {"/api/failreason", "GET", "sau:failreason", false},
    {"/api/check", "POST", "sau:checkchange", true}, {"/api/change", "POST", "sau:change", true},
};

// The result points into the constant table, so it stays valid; it is null for a path the table
// lacks.
const AgentRoute* agent_route(std::string_view path) {
  for (const AgentRoute& route : kAgentRoutes) {
    if (route.path == path) return &route;
  }
  return nullptr;
}

using Json = nlohmann::json;

// An answer of OBJECT as JSON.  Texts are UTF-8; a byte sequence that is
// not (a text stored in another encoding) is written as U+FFFD.
HttpResponse json_response(int status, const Json& object) {
  HttpResponse response;
  response.status = status;
  response.content_type = "application/json; charset=utf-8";
  response.body = object.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Answers carry the session's token and the visitor's notices, so no cache may keep or replay
  // them.
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

HttpResponse json_error(int status, std::string_view text) { return json_response(status, {{"error", text}}); }

// Printable text without control characters, at most MAX bytes.
bool is_plain_text(std::string_view text, size_t max) {
  if (text.size() > max) return false;
  for (char c : text) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // be taken for a control character. Bytes from 0x80 up pass.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string channel_handle(int channel) { return host::handle_on(channel); }

// A handle field of a write body: its text up to the first zero byte.
std::string body_field(std::string_view body, size_t offset) {
  // A payload shorter than expected gives an empty field instead of the exception substr would
  // throw. A field without a zero byte is taken whole.
  if (offset >= body.size()) return {};
  std::string_view field = body.substr(offset, kFieldBytes);
  return std::string(field.substr(0, field.find('\0')));
}

// The device id REQUEST's cookie carries, or a new one when it carries
// none (or not one the board could have given).
std::string device_of(const HttpRequest& request) {
  std::string device = find_cookie(request.header("cookie").value_or(""), kDeviceCookie);
  // Exactly 32 small hex digits, two for each byte. Anything else is replaced by a new id, so a
  // value of the browser's own making goes no further than here.
  const bool sound = device.size() == 2 * kDeviceBytes && std::ranges::all_of(device, [](char c) {
                       return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                     });
  return sound ? device : random_hex(kDeviceBytes);
}

// Refuses a request whose TOKEN is not SESSION's anti-forgery token.
std::optional<HttpResponse> check_token(const WebSession& session, std::optional<std::string_view> token) {
  if (!token || !same_secret(*token, session.token())) {
    return json_error(403, "The anti-forgery token is missing or wrong; reload the page.");
  }
  return std::nullopt;
}

// The form of a POST, or the error to answer with.
std::optional<std::map<std::string, std::string>> read_form(const HttpRequest& request, HttpResponse* error) {
  std::string_view type = request.header("content-type").value_or("");
  // Parameters after the type are ignored, so "application/x-www-form-urlencoded; charset=UTF-8"
  // is accepted.
  if (type.substr(0, type.find(';')) != "application/x-www-form-urlencoded") {
    *error = json_error(415, "Send the fields form-encoded (application/x-www-form-urlencoded).");
    return std::nullopt;
  }
  auto form = parse_form(request.body());
  if (!form) *error = json_error(400, "The form is malformed.");
  return form;
}

// The two handles of a write request, as typed.
struct HandlePair {
  std::string old_handle;
  std::string new_handle;
};

// The form's two handle fields, or the error to answer with.  A handle
// too long for the request's field is no error here: the handle changer's
// refusal answers it (long_handle_refusal.h).
std::optional<HandlePair> handle_fields(const std::map<std::string, std::string>& form, HttpResponse* error) {
  auto field = [&form](const char* name) {
    auto it = form.find(name);
    // A field the form lacks counts as empty; an empty old_handle stands for a change of the
    // visitor's own handle.
    return it == form.end() ? std::string() : it->second;
  };
  HandlePair pair{field("old_handle"), field("new_handle")};
  if (!is_plain_text(pair.old_handle, kMaxTypedBytes) || !is_plain_text(pair.new_handle, kMaxTypedBytes)) {
    *error = json_error(400, "A handle has no control characters.");
    return std::nullopt;
  }
  return pair;
}

// The 60-byte body of a write request.  REQUIRES: both handles fit a field.
std::string write_body(const HandlePair& pair) {
  REQUIRES(pair.old_handle.size() < kFieldBytes && pair.new_handle.size() < kFieldBytes);
  // Starts as zero bytes throughout. Each replace puts in as many bytes as it takes out, so the
  // size stays the same, the second handle begins at byte 30, and at least one zero byte ends
  // each.
  std::string body(2 * kFieldBytes, '\0');
  body.replace(0, pair.old_handle.size(), pair.old_handle);
  body.replace(kFieldBytes, pair.new_handle.size(), pair.new_handle);
  return body;
}

// The name the web page knows an answer by.
std::string_view answer_name(Answer kind) {
  switch (kind) {
    case Answer::read_data: return "read_data";
    case Answer::read_text: return "read_text";
    case Answer::write_body: return "write_body";
    case Answer::write_text: return "write_text";
    case Answer::reject: return "reject";
  }
  return "reject";
}

// Puts the module's answer into JSON, with the fields depending on its kind. When the module gave
// none, only "answered": false is written and the page finds no kind or code.
void add_answer(Json& json, const std::optional<AgentAnswer>& answer) {
  json["answered"] = answer.has_value();
  if (!answer) return;
  json["kind"] = answer_name(answer->kind);
  json["code"] = answer->code;
  if (answer->kind == Answer::read_data) {
    const std::string& bytes = answer->payload;
    // The standing is a signed 16-bit number, low byte first: bytes FE FF make 65534, which the
    // cast turns into -2. A payload of fewer than two bytes counts as 0.
    int standing = bytes.size() >= 2
                       ? static_cast<int16_t>(static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8))
                       : 0;
    json["standing"] = standing;
  } else if (answer->kind == Answer::write_body) {
    json["old_handle"] = body_field(answer->payload, 0);
    json["new_handle"] = body_field(answer->payload, kFieldBytes);
  } else if (answer->kind != Answer::reject) {
    json["text"] = answer->payload;
  }
}

// What the page tells of paying for an own change, as the terminal tells
// it (change_quote.h): the balance, the price for him, and for the
// confirmation what the change takes and leaves.
void add_quote(Json& json, int channel) {
  const Balance balance = balance_on(channel);
  json["balance_text"] = balance_text(balance);
  const std::optional<ChangeQuote> quote = quote_own_change(channel);
  // Without a quote the page gets the balance alone, with no price or payment fields.
  if (!quote) return;
  static constexpr std::string_view kPayments[] = {"free", "credits", "days", "cannot_pay"};
  // The enum's value is the index, so these names must stand in the order of Payment's
  // enumerators.
  json["payment"] = kPayments[static_cast<size_t>(quote->payment)];
  json["price_text"] = price_text(*quote);
  json["payment_text"] = payment_text(*quote);
  // False for a change priced in credits or days that charges 0, as well as for one that is free
  // or cannot be paid.
  json["paid"] = (quote->payment == Payment::credits || quote->payment == Payment::days) && quote->charge > 0;
}

}  // namespace

// Uses the session's id as it is at the call, so callers that renew the session do so first.
// HttpOnly keeps scripts from reading the cookie, SameSite=Strict keeps browsers from sending it
// with requests from other sites, and having no Max-Age it ends with the browser's session.
HttpResponse WebApi::with_cookie(HttpResponse response, const WebSession& session) const {
  response.headers.emplace_back("Set-Cookie",
                                std::string(kCookie) + "=" + session.id() + "; Path=/; HttpOnly; SameSite=Strict");
  return response;
}

void WebApi::handle(const HttpRequest& request, const Reply& reply) {
  // An empty result means that the log-on or sign-up code has taken over the reply; answering here
  // as well would answer the request twice.
  if (std::optional<HttpResponse> response = answer(request, reply)) reply(*response);
}

std::optional<HttpResponse> WebApi::answer(const HttpRequest& request, const Reply& reply) {
  // Handled before the session and token checks, because a new visitor has neither yet.
  if (request.path == "/api/session") {
    if (request.method() != "GET") return json_error(405, "Use GET for /api/session.");
    return session_state(request);
  }
  std::shared_ptr<WebSession> session = sessions_.find(find_cookie(request.header("cookie").value_or(""), kCookie));
  if (!session) return json_error(401, "No session; reload the page.");
  // Checked before touch(), so a request with a wrong token does not count as use of the session.
  if (auto refused = check_token(*session, request.header(kTokenHeader))) return *refused;
  session->touch();
  if (request.path == "/api/logon" || request.path == "/api/logoff" || request.path == "/api/signup") {
    if (request.method() != "POST") return json_error(405, "Use POST to sign up, log on or off.");
    if (request.path == "/api/signup") return signup(session, request, reply);
    if (request.path == "/api/logon") return logon(session, request, reply);
    return logoff(session);
  }
  if (request.path == "/api/notices") {
    if (request.method() != "GET") return json_error(405, "Use GET for /api/notices.");
    return notices(*session);
  }
  const AgentRoute* route = agent_route(request.path);
  if (route == nullptr) return json_error(404, "No such request.");
  if (request.method() != route->method) {
    return json_error(405, std::string("Use ") + std::string(route->method) + " for " + std::string(route->path) + ".");
  }
  return agent_request(*session, request);
}

// Applies the same session and token checks to a visitor who wants a terminal, but takes the token
// from the "token" field of the query string instead of a header. An empty result admits him;
// otherwise it is the refusal to send.
std::optional<HttpResponse> WebApi::check_terminal_visitor(const HttpRequest& request) {
  std::shared_ptr<WebSession> session = sessions_.find(find_cookie(request.header("cookie").value_or(""), kCookie));
  if (!session) return json_error(401, "No session; reload the page.");
  const std::string_view target = request.message.target();
  const size_t query = target.find('?');
  const auto fields = parse_form(query == std::string_view::npos ? std::string_view() : target.substr(query + 1));
  std::optional<std::string_view> token;
  // The token is a view into the parsed fields, which therefore have to outlive the check below.
  if (fields && fields->contains("token")) token = fields->at("token");
  if (auto refused = check_token(*session, token)) return refused;
  session->touch();
  return std::nullopt;
}

HttpResponse WebApi::session_state(const HttpRequest& request) {
  std::shared_ptr<WebSession> session = sessions_.find(find_cookie(request.header("cookie").value_or(""), kCookie));
  if (!session) session = sessions_.create(request.remote_address);
  if (!session) return json_error(503, "No session can be made now; try again later.");
  session->touch();
  // A channel the board has ended is given back before the state is read, so that the page is told
  // signed_on is false and not shown a handle from a channel that is gone.
  if (session->channel_lost()) release(*session);
  Json json = {{"signed_on", session->channel() >= 0}, {"token", session->token()}};
  if (session->channel() >= 0) json["handle"] = channel_handle(session->channel());
  json["notices"] = session->take_notices();
  return with_cookie(json_response(200, json), *session);
}

// Makes sure the session holds no channel before a log-on or sign-up goes ahead. A live channel is
// a conflict (409); a lost one is given back here and does not stand in the way.
std::optional<HttpResponse> WebApi::refuse_logon_now(WebSession& session) {
  if (session.channel() >= 0 && !session.channel_lost()) return json_error(409, "Already logged on; log off first.");
  if (session.channel_lost()) release(session);
  return std::nullopt;
}

std::optional<HttpResponse> WebApi::logon(const std::shared_ptr<WebSession>& session, const HttpRequest& request,
                                          const Reply& reply) {
  HttpResponse error;
  auto form = read_form(request, &error);
  if (!form) return error;
  if (auto refused = refuse_logon_now(*session)) return *refused;
  // Blanks around the handle are dropped, as at the terminal.
  const std::string handle = trimmed((*form)["handle"]);
  // Indexing the map makes a missing field empty. Unlike the handle, the password keeps its
  // blanks, since they may be part of it.
  const std::string& password = (*form)["password"];
  if (handle.empty() || !is_plain_text(handle, kMaxHandleBytes) || !is_plain_text(password, kMaxPasswordBytes)) {
    return json_error(400, "Give a handle of 1 to 29 characters and a password.");
  }
  log_on(session, handle, password, LogonSource{request.remote_address, device_of(request)}, reply);
  return std::nullopt;
}

// Makes an account and logs its owner on in one request. The form, the handle, the password and
// then the sign-up check must all pass before make_account() is called; from there on the answer
// comes through the reply, either from the callback or from log_on().
std::optional<HttpResponse> WebApi::signup(const std::shared_ptr<WebSession>& session, const HttpRequest& request,
                                           const Reply& reply) {
  HttpResponse error;
  auto form = read_form(request, &error);
  if (!form) return error;
  if (auto refused = refuse_logon_now(*session)) return *refused;
  const std::string typed = trimmed((*form)["handle"]);
  const std::string& password = (*form)["password"];
  if (!is_plain_text(typed, kMaxHandleBytes)) return json_error(400, "A handle has 3 to 29 characters.");
  std::string why;
  const std::string handle = new_handle_from(typed, &why);
  if (handle.empty() || !acceptable_password(password, &why)) return json_error(400, why);
  switch (check_signup(board_.logon_desk(), request.remote_address, handle, &why)) {
    case SignupCheck::go: break;
    case SignupCheck::throttled:
      board_.audit("SIGN-UP REFUSED", "too many sign-ups from " + request.remote_address);
      return json_error(429, why);
    case SignupCheck::not_free: return json_error(409, why);
  }
  // Held weakly, so that waiting for the account does not keep alive a session that has ended
  // meanwhile. The callback copies handle, password and source, as the form they came from is gone
  // once signup() returns.
  const std::weak_ptr<WebSession> visitor = session;
  make_account(board_.logon_desk(), handle, password,
               [this, visitor, handle, password, source = LogonSource{request.remote_address, device_of(request)},
                reply](const Status& s) {
                 if (!s.ok()) {
                   board_.audit("SIGN-UP FAILED", "'" + handle + "': " + s.message());
                   return reply(json_error(409, "Your account could not be made; please try again."));
                 }
                 board_.audit("SIGN-UP", "new account '" + handle + "' from the web page, " + source.address);
                 auto held = visitor.lock();
                 // The account exists by now even if the visitor has left: he gets a 401, and can
                 // log on later with the handle and password he chose. Locking alone does not show
                 // that he is still here, because a session dropped from the table may live on in
                 // another pointer.
                 if (held == nullptr || sessions_.find(held->id()) != held) {
                   return reply(json_error(401, "No session; reload the page."));
                 }
                 log_on(held, handle, password, source, reply);
               });
  return std::nullopt;
}

// Fills in the callbacks through which the log-on code reaches this visitor, then starts the
// attempt. They hold the session weakly and look it up again each time, as it may end while the
// attempt runs. Both done and left send a reply.
void WebApi::log_on(const std::shared_ptr<WebSession>& session, const std::string& handle, const std::string& password,
                    const LogonSource& source, const Reply& reply) {
  const std::weak_ptr<WebSession> visitor = session;
  LogonCaller caller;
  caller.source = source;
  caller.still_there = [this, visitor] {
    auto held = visitor.lock();
    return held != nullptr && sessions_.find(held->id()) == held;
  };
  // Gives the channel to log on with: the one the session holds already, or a newly attached one,
  // or -1 when the board has none for him. It uses the session without testing it, so it may run
  // only while still_there holds.
  caller.take_channel = [this, visitor] {
    auto held = visitor.lock();
    if (held->channel() >= 0) return held->channel();
    const int channel = board_.attach(held, held->address());
    if (channel < 0) return -1;
    // The client flag is added to the flags the channel has, so those the board set on attaching
    // stay.
    host::set_channel_flags(channel, host::record_on(channel).flags | CHANNEL_CLIENT);
    // From here on the session owns the channel, and release() can give it back if the attempt
    // fails.
    held->hold(channel);
    return channel;
  };
  caller.done = [this, visitor, handle, source, reply](const LogonAttempt& attempt) {
    auto held = visitor.lock();
    if (held == nullptr) return reply(json_error(401, "No session; reload the page."));
    reply(logon_answer(*held, handle, source, attempt));
  };
  caller.left = [reply] { reply(json_error(401, "No session; reload the page.")); };
  attempt_logon(board_.logon_desk(), handle, password, std::move(caller));
}

// Turns the outcome of an attempt into the page's answer and settles what becomes of the channel:
// kept on success, given back when the log-on is refused, and left as it is for a throttled
// attempt or a handle already on line, which return before the release.
HttpResponse WebApi::logon_answer(WebSession& session, const std::string& handle, const LogonSource& source,
                                  const LogonAttempt& attempt) {
  // A channel can be lost between acceptance and this answer; that case goes on to the failures
  // below and is told that the board ended the log-on.
  if (attempt.result == LogonResult::accepted && !session.channel_lost()) {
    const int channel = session.channel();
    // The session is looked up because renew() takes the shared pointer and only a reference is at
    // hand. If it cannot be renewed, the channel is given back, or it would stay taken by a
    // visitor who was told that he is not logged on.
    if (!sessions_.renew(sessions_.find(session.id()))) {
      release(session);
      return json_error(503, "No session can be made now; try again later.");
    }
    board_.audit("WEB", channel_handle(channel) + " logged on from the web page on channel " + std::to_string(channel));
    Json json = {{"signed_on", true}, {"token", session.token()}, {"handle", channel_handle(channel)}};
    json["notices"] = session.take_notices();
    // Built after the renewal, like the token in the JSON above, so that the page gets the
    // session's present values.
    HttpResponse response = with_cookie(json_response(200, json), session);
    if (!source.device.empty())
      response.headers.emplace_back("Set-Cookie", std::string(kDeviceCookie) + "=" + source.device +
                                                      "; Path=/; Max-Age=" + std::string(kDeviceLifetime) +
                                                      "; HttpOnly; SameSite=Strict");
    return response;
  }
  if (attempt.result == LogonResult::throttled) {
    HttpResponse response = json_error(429, throttled_text(attempt));
    response.headers.emplace_back("Retry-After", std::to_string(throttled_seconds(attempt)));
    return response;
  }
  if (attempt.result == LogonResult::on_line_already) return json_error(409, "That handle is on line already.");
  board_.audit("WEB", "log-on refused for " + Board::logon_name(handle) + " from " + source.address);
  release(session);
  Json json;
  switch (attempt.result) {
    case LogonResult::accepted: json["error"] = "The board ended the log-on."; break;
    case LogonResult::retired:
      json["error"] = "That handle was replaced by a handle change; log on under the new one.";
      break;
    case LogonResult::busy:
      json["error"] =
          "No channel is free for you: every one is taken, or your address holds as many as one address may. Log "
          "off elsewhere, or try again later.";
      break;
    case LogonResult::sent_off:
      // The module's own words (the alert of a change made while he was
      // away) are the notices below; the page shows them first.
      json["error"] = "You could not log on: the board's message below says why.";
      json["sent_off"] = true;
      break;
    // Throttled and on_line_already were answered above and do not get here; they are listed so
    // that the switch names each result.
    case LogonResult::refused:
    case LogonResult::throttled:
    case LogonResult::on_line_already: json["error"] = "Handle or password not accepted."; break;
  }
  json["notices"] = session.take_notices();
  // A board without a free channel is a passing state (503); the other refusals that get here are
  // answered with 403.
  return json_response(attempt.result == LogonResult::busy ? 503 : 403, json);
}

// Gives the channel back and renews the session, so that the page can log on again without
// reloading. When renewal fails the session is removed, and the answer has neither token nor
// cookie: the page must then ask for /api/session again.
HttpResponse WebApi::logoff(const std::shared_ptr<WebSession>& session) {
  release(*session);
  if (!sessions_.renew(session)) {
    sessions_.remove(session);
    return json_response(200, {{"signed_on", false}});
  }
  Json json = {{"signed_on", false}, {"token", session->token()}, {"notices", session->take_notices()}};
  return with_cookie(json_response(200, json), *session);
}

// Runs one request of the table on the visitor's channel. A lost channel, a missing one and a
// handle already changed are refused first, each with its own text, so the host is called only for
// a visitor who is logged on and not about to be disconnected.
HttpResponse WebApi::agent_request(WebSession& session, const HttpRequest& request) {
  const AgentRoute* route = agent_route(request.path);
  if (session.channel_lost()) {
    release(session);
    return json_response(
        401, {{"error", "The board ended your session; log on again."}, {"notices", session.take_notices()}});
  }
  if (session.channel() < 0) return json_error(401, "Not logged on.");
  if (session.closing()) return json_error(409, "Your handle has been changed; you are being disconnected.");
  int channel = session.channel();
  bool answered = false;
  // Has to come before the host call, because the module's answer reaches the session while that
  // call runs and take_answer() collects it right after.
  session.await_answer();
  // Read before the change is made, since charged_text() works out what it took from the balance
  // before and after.
  const Balance before = balance_on(channel);
  std::optional<AgentAnswer> answer;
  if (route->write) {
    HttpResponse error;
    auto form = read_form(request, &error);
    if (!form) return error;
    auto pair = handle_fields(*form, &error);
    if (!pair) return error;
    if (auto refusal = long_handle_refusal(pair->old_handle, pair->new_handle)) {
      // The board's own refusal takes the form of a module answer with code 0, so the page shows
      // it like any other and it does not count as a change made. The host is not called.
      answer = AgentAnswer{Answer::write_text, 0, std::move(*refusal)};
    } else {
      host::agent_write(channel, route->request_name, write_body(*pair), &answered);
      answer = session.take_answer();
    }
  } else {
    host::agent_read(channel, route->request_name, &answered);
    answer = session.take_answer();
  }
  Json json;
  add_answer(json, answer);
  if (route->request_name == "sau:renentry") add_quote(json, channel);
  // A change of his own handle, made: he is told what it took, and is
  // disconnected once its work is done.
  const bool made = answer && answer->kind == Answer::write_text && answer->code == 1;
  // Tells a change of the visitor's own handle from one he made to another user's: both answer
  // with code 1, but only the first replaces the handle on this channel and leads to his being
  // disconnected.
  if (route->write && made && host::handle_replaced_on(channel)) {
    json["charged_text"] = charged_text(before, balance_on(channel));
    session.close_after_work();
  }
  // Closing and handle are read before finish_closing(), which may give the channel back;
  // signed_on is its result and so tells whether he still has one. Notices are taken last, to
  // include what came up on the way.
  json["closing"] = session.closing();
  json["handle"] = channel_handle(channel);
  json["signed_on"] = finish_closing(session);
  json["notices"] = session.take_notices();
  return json_response(200, json);
}

HttpResponse WebApi::notices(WebSession& session) {
  // Done first, so that a page asking again and again for its notices sees signed_on turn false as
  // soon as the work on its channel is over.
  finish_closing(session);
  Json json = {{"signed_on", session.channel() >= 0}, {"closing", session.closing()}};
  json["notices"] = session.take_notices();
  return json_response(200, json);
}

// Gives the channel back when the board has ended it, or when the session is closing and no
// statuses are queued for it any more; until then a closing session keeps it. Returns whether the
// visitor still holds a channel.
bool WebApi::finish_closing(WebSession& session) {
  int channel = session.channel();
  if (channel < 0) return false;
  if (session.channel_lost() || (session.closing() && !host::statuses_queued_for(channel))) release(session);
  return session.channel() >= 0;
}

// The one place here that gives a channel back. Without a channel it does nothing, so callers need
// not check first. The number is forgotten last, because the audit line and detach() need it.
void WebApi::release(WebSession& session) {
  if (session.channel() < 0) return;
  board_.audit("WEB", "channel " + std::to_string(session.channel()) + " given back");
  board_.detach(session.channel());
  session.forget_channel();
}

// Expired sessions are out of the table by the time their channels are given back. The others go
// through finish_closing(), so that a closing session whose page has stopped asking still lets go
// of its channel.
void WebApi::sweep() {
  for (const std::shared_ptr<WebSession>& session : sessions_.take_expired(Clock::now())) release(*session);
  sessions_.for_each([this](WebSession& session) { finish_closing(session); });
}

}  // namespace host::server::web
