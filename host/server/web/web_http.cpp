// web_http.cpp -- the rules for request heads, form and cookie decoding,
// and the answer's message for the web client (see web_http.h).
#include "host/server/web/web_http.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

namespace host::server::web {
namespace {

// Path characters the page's files and the API use; anything else (percent
// escapes included) is refused, so no decoding can smuggle in "..".
bool is_plain_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  return std::all_of(path.begin(), path.end(), [](char c) {
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '/' || c == '.' || c == '-' || c == '_';
  });
}

// Strips spaces and tabs only. The result is a view into the same text and must not outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

HttpError error(int status, std::string text) { return HttpError{status, std::move(text)}; }

// The byte written as two hex digits at the start of DIGITS, or nothing.
std::optional<char> hex_byte(std::string_view digits) {
  unsigned int value = 0;
  // The caller must supply at least two characters. Parsing has to consume both: "4g" stops after
  // the 4, so end falls short and nothing is returned.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + 2, value, 16);
  if (ec != std::errc() || end != digits.data() + 2) return std::nullopt;
  return static_cast<char>(value);
}

// Undoes form encoding in one pass, so a decoded byte is never decoded again: "%2541" becomes
// "%41", not "A".
std::optional<std::string> form_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Both digits must lie inside the text. With "%41" at i = 0, 2 is below the size 3 and the
      // escape is read; with "%4", 2 equals the size and the whole text is refused.
      if (i + 2 >= s.size()) return std::nullopt;
      std::optional<char> byte = hex_byte(s.substr(i + 1, 2));
      if (!byte) return std::nullopt;
      out += *byte;
      // Skips the two digits; the loop's own increment passes the '%'.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

// The view points into message, so it is valid only until the next request replaces that message.
std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
  auto it = message.find(name);
  if (it == message.end()) return std::nullopt;
  return it->value();
}

// The checks run in order and the first failure decides the answer. *path is written only after
// the last one, so on an error it keeps its former value.
std::optional<HttpError> check_request_head(const RequestMessage& message, std::string* path) {
  // Beast gives the version as major times ten plus minor, so 11 is HTTP/1.1 and 10 is HTTP/1.0.
  if (message.version() != 11 && message.version() != 10)
    return error(400, "Only HTTP/1.0 and HTTP/1.1 are spoken here.");
  http::verb method = message.method();
  if (method != http::verb::get && method != http::verb::head && method != http::verb::post) {
    return error(405, "Only GET, HEAD and POST are accepted.");
  }
  std::string_view target = message.target();
  if (target.size() > kMaxTargetBytes) return error(414, "The request target is too long.");
  std::string_view target_path = target.substr(0, target.find('?'));
  if (!is_plain_path(target_path)) return error(400, "The request path holds characters that are not accepted.");
  // Counts header lines, so a repeated name counts each time; 64 lines pass and 65 are refused.
  if (static_cast<size_t>(std::distance(message.begin(), message.end())) > kMaxHeaders) {
    return error(431, "Too many request headers.");
  }
  if (message.find(http::field::transfer_encoding) != message.end()) {
    return error(501, "Transfer codings are not accepted; send Content-Length.");
  }
  // HTTP/1.0 does not require Host, so only 1.1 requests are refused for lacking it.
  if (message.version() == 11 && message.find(http::field::host) == message.end()) {
    return error(400, "The Host header is missing.");
  }
  // Two Host headers could name the board to one check and another server
  // to a proxy in front of it.
  if (message.count(http::field::host) > 1) return error(400, "Only one Host header is accepted.");
  *path = std::string(target_path);
  return std::nullopt;
}

// Expects an error for which the connection can still be answered. The two size limits and a bad
// length get their own text; every other error becomes a general 400.
HttpError parse_failure(const boost::system::error_code& ec) {
  if (ec == http::error::header_limit) return error(431, "The request head is too large.");
  if (ec == http::error::body_limit) return error(413, "The request body is too large.");
  if (ec == http::error::bad_content_length) return error(400, "Malformed or conflicting Content-Length.");
  return error(400, "Malformed request.");
}

// Splits at '&' and at the first '=' before decoding, so an escaped "%26" or "%3D" stays part of a
// name or value. "a=1&&b" gives a = "1" and b = "": empty pairs are skipped, and a name without
// '=' has an empty value. An empty body gives an empty map.
std::optional<std::map<std::string, std::string>> parse_form(std::string_view body) {
  constexpr size_t kMaxFields = 16;
  std::map<std::string, std::string> fields;
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::optional<std::string> name = form_decode(pair.substr(0, eq));
    std::optional<std::string> value =
        form_decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // The size is tested before adding, so a sixteenth field is accepted and a seventeenth refuses
    // the whole form.
    if (!name || !value || fields.size() == kMaxFields) return std::nullopt;
    // Names are compared after decoding, so "a=1&%61=2" counts as a repeat.
    if (!fields.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
  }
  return fields;
}

// Names must match exactly, case included, and the first match wins. In "a=1; b=2=3" the cookie b
// yields "2=3", since only the first '=' separates. A missing cookie and one with an empty value
// give the same result.
std::string find_cookie(std::string_view value, std::string_view name) {
  while (!value.empty()) {
    size_t semi = value.find(';');
    std::string_view pair = trim(value.substr(0, semi));
    value = semi == std::string_view::npos ? std::string_view() : value.substr(semi + 1);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
  }
  return {};
}

HttpResponse text_response(int status, std::string text) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(text);
  // The newline becomes part of the body, so the Content-Length computed later includes it.
  response.body += '\n';
  return response;
}

ResponseMessage to_message(const HttpResponse& response, MessageForm form) {
  ResponseMessage message(static_cast<http::status>(response.status), 11);
  message.set(http::field::content_type, response.content_type);
  message.set("X-Content-Type-Options", "nosniff");
  message.set(http::field::x_frame_options, "DENY");
  message.set("Referrer-Policy", "no-referrer");
  message.set("Content-Security-Policy", response.inline_styles
                                             ? "default-src 'self'; style-src 'self' 'unsafe-inline'; "
                                               "frame-ancestors 'none'; form-action 'self'"
                                             : "default-src 'self'; frame-ancestors 'none'; form-action 'self'");
  // 31536000 seconds are 365 days. The header is left out over plain HTTP, where browsers ignore
  // it.
  if (form.https) message.set(http::field::strict_transport_security, "max-age=31536000");
  for (const auto& [name, value] : response.headers) {
    const bool cookie = boost::beast::iequals(name, "Set-Cookie");
    // insert() adds a line where set() would replace one, so an answer can set several cookies.
    // Over https "id=1; Path=/" goes out as "id=1; Path=/; Secure".
    message.insert(name, form.https && cookie ? value + "; Secure" : value);
  }
  message.keep_alive(form.keep_alive);
  // Taken from the response's body rather than the message's, so an answer to HEAD announces the
  // length that GET would have sent.
  message.content_length(response.body.size());
  if (!form.head_only) message.body() = response.body;
  return message;
}

}  // namespace host::server::web
