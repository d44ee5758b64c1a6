// web_api.h -- INTERNAL. The web page's API: log on and off, the six client
// requests of the module's agent, and the notices shown to the channel.
//
// Every endpoint answers JSON.  The visitor is known by the HttpOnly,
// SameSite=Strict cookie "vidirero_session"; every endpoint except
// GET /api/session also needs the visitor's anti-forgery token in the
// X-Vidirero-Token header.
//
//   GET  /api/session     the visitor's state and token (makes a visitor)
//   POST /api/logon       handle, password -> a channel of his own (blanks
//                         around the handle dropped, as at the terminal)
//   POST /api/signup      handle, password: a new account under the
//                         terminal's sign-up rules, then logged on as above
//   POST /api/logoff      frees the channel
//   GET  /api/entry       "sau:renentry"   -> standing; and what paying
//                         for an own change means for him (change_quote.h):
//                         balance_text, payment (free, credits, days or
//                         cannot_pay), price_text, payment_text, paid
//   GET  /api/welcome     "sau:renwelcome" -> text
//   GET  /api/help        "sau:renhelp"    -> text (none for standing 0)
//   GET  /api/failreason  "sau:failreason" -> text
//   POST /api/check       old_handle, new_handle: "sau:checkchange"
//   POST /api/change      old_handle, new_handle: "sau:change" (and, for
//                         an own change made, charged_text)
//   GET  /api/notices     texts the board showed to the channel since
//
// The browser terminal's WebSocket (GET /api/terminal, web_terminal.h)
// carries the cookie too, and the token in its query (?token=...), since a
// browser cannot give a WebSocket request a header of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/server/logon/logon_attempt.h"
#include "host/server/web/web_connection.h"
#include "host/server/web/web_http.h"
#include "host/server/web/web_session.h"

namespace host::server::web {

class WebApi {
 public:
  explicit WebApi(Board& board)
      : board_(board),
        sessions_(static_cast<size_t>(board.settings().web_visitors_per_address),
                  board.settings().web_session_lifetime) {}

  // Answers REQUEST, whose path starts with "/api/", through REPLY: at
  // once, or (a log-on) once the password has been checked.
  void handle(const HttpRequest& request, const Reply& reply);
  // Checks REQUEST, which opens the browser terminal: its cookie names a
  // visitor and its query's "token" is his anti-forgery token.  Returns
  // nothing when it does, else the answer that refuses it.
  std::optional<HttpResponse> check_terminal_visitor(const HttpRequest& request);
  // Logs off and forgets every visitor idle for longer than kIdleLimit or
  // logged on for longer than web_session_hours, and
  // disconnects those whose change has finished its work.
  void sweep();

 private:
  // The answer to REQUEST, or none when it will be given through REPLY.
  std::optional<HttpResponse> answer(const HttpRequest& request, const Reply& reply);
  HttpResponse session_state(const HttpRequest& request);
  // Start a log-on or a sign-up; they answer through REPLY unless the
  // request is refused before any password is hashed.
  std::optional<HttpResponse> logon(const std::shared_ptr<WebSession>& session, const HttpRequest& request,
                                    const Reply& reply);
  std::optional<HttpResponse> signup(const std::shared_ptr<WebSession>& session, const HttpRequest& request,
                                     const Reply& reply);
  // Logs SESSION on as HANDLE with PASSWORD, for SOURCE (the visitor's
  // address and his browser's device id), on a channel of its own; answers
  // through REPLY once the password has been checked.  An accepted log-on
  // gives the browser its device cookie.
  void log_on(const std::shared_ptr<WebSession>& session, const std::string& handle, const std::string& password,
              const LogonSource& source, const Reply& reply);
  HttpResponse logon_answer(WebSession& session, const std::string& handle, const LogonSource& source,
                            const LogonAttempt& attempt);
  // Why SESSION may not log on (or sign up) now, if it may not.
  std::optional<HttpResponse> refuse_logon_now(WebSession& session);
  HttpResponse logoff(const std::shared_ptr<WebSession>& session);
  HttpResponse agent_request(WebSession& session, const HttpRequest& request);
  HttpResponse notices(WebSession& session);
  // Gives SESSION's channel back to the board, which logs off a user still
  // on it (his account written back).
  void release(WebSession& session);
  // Releases a closing SESSION whose channel has no work queued any more.
  // Returns whether SESSION still holds its channel.
  bool finish_closing(WebSession& session);
  // A response that also gives the visitor SESSION's current cookie.
  HttpResponse with_cookie(HttpResponse response, const WebSession& session) const;

  Board& board_;
  SessionTable sessions_;
};

}  // namespace host::server::web
