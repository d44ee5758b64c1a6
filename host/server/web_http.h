// web_http.h -- INTERNAL. The small HTTP/1.1 subset the web client speaks:
// parsing of a request head within fixed limits, form bodies and cookies,
// and the writing of a response.
//
// Everything here is pure text handling, so the connection code (which owns
// the sockets) stays short and every limit is enforced in one place.  A
// request that breaks a rule is answered with the 4xx code and the text that
// parse_request_head returns; nothing is ever thrown.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::server::web {

constexpr size_t kMaxHeadBytes = 8192;   // request line and headers
constexpr size_t kMaxHeaders = 64;
constexpr size_t kMaxTargetBytes = 1024;
constexpr size_t kMaxBodyBytes = 4096;

struct HttpRequest {
  std::string method;                                        // GET, HEAD or POST
  std::string path;                                          // target before '?'
  int minor_version = 1;                                     // HTTP/1.MINOR
  std::vector<std::pair<std::string, std::string>> headers;  // names lower case
  size_t content_length = 0;
  std::string body;

  // Returns the value of the first header NAME (lower case), if any.
  std::optional<std::string_view> header(std::string_view name) const;
  // Returns whether the client asked to keep the connection open.
  bool keep_alive() const;
};

struct HttpError {
  int status = 400;
  std::string text;
};

// Parses HEAD, the bytes up to and including the blank line that ends the
// headers.  Returns nothing and fills REQUEST (all but its body) when the
// head is sound; otherwise the error to answer with.
std::optional<HttpError> parse_request_head(std::string_view head, HttpRequest& request);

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
};

// A plain-text answer with STATUS and TEXT.
HttpResponse text_response(int status, std::string text);

// Returns the bytes to send for RESPONSE.  HEAD_ONLY leaves out the body
// (its length is still announced); KEEP_ALIVE says whether the connection
// stays open.  Every response carries the page's security headers.
std::string serialize(const HttpResponse& response, bool keep_alive, bool head_only);

}  // namespace host::server::web
