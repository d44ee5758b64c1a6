// web_http.h -- INTERNAL. The HTTP/1.1 subset the web client speaks, on
// Boost.Beast: the rules a parsed request head must keep, form bodies and
// cookies, and the answer's message.
//
// Beast parses requests within kMaxHeadBytes and kMaxBodyBytes; the rules
// here refuse what the board does not serve (other methods, versions,
// transfer codings, odd paths).  A request that breaks a rule is answered
// with the 4xx or 5xx code and the text check_request_head returns; nothing
// is ever thrown.
#pragma once

#include <boost/beast/http.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::server::web {

namespace http = boost::beast::http;

constexpr size_t kMaxHeadBytes = 8192;  // request line and headers
constexpr size_t kMaxHeaders = 64;
constexpr size_t kMaxTargetBytes = 1024;
constexpr size_t kMaxBodyBytes = 4096;

using RequestMessage = http::request<http::string_body>;

struct HttpRequest {
  RequestMessage message;      // as Beast parsed it
  std::string path;            // the target before '?'
  std::string remote_address;  // the client's IP address
  std::string local_address;   // the board's IP address the client reached
  bool https = false;          // the client sees the page over https

  std::string_view method() const { return message.method_string(); }  // GET, HEAD or POST
  const std::string& body() const { return message.body(); }
  // Returns the value of the first header NAME (any case), if any.
  std::optional<std::string_view> header(std::string_view name) const;
};

struct HttpError {
  int status = 400;
  std::string text;
};

// Checks the head of MESSAGE, just parsed, against the board's rules.
// Returns nothing and sets *PATH to its target's path when it is sound;
// otherwise the error to answer with.
std::optional<HttpError> check_request_head(const RequestMessage& message, std::string* path);

// The error to answer a request with that Beast could not parse (EC from
// reading its head or body).
HttpError parse_failure(const boost::system::error_code& ec);

// Decodes an application/x-www-form-urlencoded BODY.  Returns nothing when
// it is malformed (bad escape, a repeated field, too many fields).
std::optional<std::map<std::string, std::string>> parse_form(std::string_view body);

// Returns the value of cookie NAME in a Cookie header VALUE, or empty.
std::string find_cookie(std::string_view value, std::string_view name);

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers
  // The page's scripts add <style> elements of their own: its security
  // policy allows inline styles (never inline scripts).
  bool inline_styles = false;
};

using ResponseMessage = http::response<http::string_body>;

// A plain-text answer with STATUS and TEXT.
HttpResponse text_response(int status, std::string text);

struct MessageForm {
  bool keep_alive = false;  // the connection stays open
  bool head_only = false;   // the body is left out (its length still announced)
  bool https = false;       // the client sees the page over https
};

// Returns the message to send for RESPONSE in FORM.  Every response
// carries the page's security headers; over https also HSTS, and every
// cookie it sets is Secure.
ResponseMessage to_message(const HttpResponse& response, MessageForm form);

}  // namespace host::server::web
