// web_http.cpp -- request-head parsing, form and cookie decoding, and
// response writing for the web client (see web_http.h for the limits).
#include "host/server/web_http.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace host::server::web {
namespace {

// Turns raw request bytes into an HttpRequest and an HttpResponse back into bytes, without doing
// any I/O. parse_request_head takes the request line first and then the header lines, checking
// each against strict character sets and size limits; the first broken rule ends parsing with an
// HttpError that carries the status to send. Header names are stored in lower case, which the
// lookups rely on. Form bodies and cookie values are decoded separately, by parse_form and
// find_cookie.
bool is_token_char(char c) {
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || extra.find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char);
}

// Path characters the page's files and the API use; anything else (percent
// escapes included) is refused, so no decoding can smuggle in "..".
bool is_plain_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  return std::all_of(path.begin(), path.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '/' || c == '.' || c == '-' || c == '_';
  });
}

// Bytes from 0x80 up are accepted; NUL, bare CR or LF and DEL are not. Without the unsigned cast,
// high bytes could compare as negative and be refused.
bool is_field_value_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u == '\t' || (u >= 0x20 && u != 0x7f);
}

// Returns a view into the same storage, empty when the input is all blanks.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

HttpError error(int status, std::string text) { return HttpError{status, std::move(text)}; }

std::optional<HttpError> parse_request_line(std::string_view line, HttpRequest& request) {
  size_t first = line.find(' ');
  // A missing first space is carried over as npos, so the test below covers both. Exactly two
  // spaces are required: GET /a?x=1 HTTP/1.1 has them at 3 and 10, which gives a target of 10 - 3
  // - 1 = 6 characters.
  size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
    return error(400, "Malformed request line.");
  }
  std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, second - first - 1);
  std::string_view version = line.substr(second + 1);
  if (version == "HTTP/1.1") {
    request.minor_version = 1;
  } else if (version == "HTTP/1.0") {
    request.minor_version = 0;
  } else {
    return error(400, "Only HTTP/1.0 and HTTP/1.1 are spoken here.");
  }
  // Checked before the list of methods, so that garbage gets 400 and a well-formed but unsupported
  // method gets 405.
  if (!is_token(method)) return error(400, "Malformed request method.");
  if (method != "GET" && method != "HEAD" && method != "POST") {
    return error(405, "Only GET, HEAD and POST are accepted.");
  }
  if (target.size() > kMaxTargetBytes) return error(414, "The request target is too long.");
  // The length limit above counts the query, but the query is dropped here and only the path is
  // kept in the request.
  std::string_view path = target.substr(0, target.find('?'));
  if (!is_plain_path(path)) return error(400, "The request path holds characters that are not accepted.");
  request.method = std::string(method);
  request.path = std::string(path);
  return std::nullopt;
}

std::optional<HttpError> take_content_length(std::string_view value, HttpRequest& request, bool* seen) {
  size_t length = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
  // from_chars takes no sign or leading space for an unsigned type, stops at the first non-digit
  // and reports overflow through ec. Thus +5, 12a and a number too big for size_t all end in 400.
  if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
    return error(400, "Malformed Content-Length.");
  }
  // A repeated header is tolerated if it gives the same number. The seen flag tells a first header
  // from an earlier one that said 0.
  if (*seen && length != request.content_length) return error(400, "Conflicting Content-Length headers.");
  if (length > kMaxBodyBytes) return error(413, "The request body is too large.");
  *seen = true;
  request.content_length = length;
  return std::nullopt;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes plus signs and percent escapes, giving nullopt for a broken escape. The result may hold
// any byte, NUL included, since %00 is decoded like the rest.
std::optional<std::string> form_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Both digits must exist: in a%4 the percent sign is at 1 and 1 + 2 reaches the size 3, so
      // it is refused. For %41 the digits give 4 * 16 + 1 = 65, the letter A.
      if (i + 2 >= s.size()) return std::nullopt;
      int high = hex_value(s[i + 1]);
      int low = hex_value(s[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      // Skips the two digits; the loop's own increment steps past the percent sign.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // A status missing from the table still yields a complete status line.
    default: return "Unknown";
  }
}

}  // namespace

// NAME must be given in lower case, as the parser stores the keys that way. The first match wins,
// and the view is valid only while the request's headers are left unchanged.
std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

bool HttpRequest::keep_alive() const {
  std::string connection = lower(header("connection").value_or(""));
  // The protocol version sets the default: 1.0 closes unless asked to stay open, 1.1 stays open
  // unless asked to close.
  if (minor_version == 0) return connection == "keep-alive";
  return connection != "close";
}

// HEAD must include the blank line that ends it. On an error REQUEST may be partly filled, so
// callers should use it only after nullopt.
std::optional<HttpError> parse_request_head(std::string_view head, HttpRequest& request) {
  // The connection's buffer has room for a head and a body together, so an oversized head can
  // arrive complete and has to be caught here.
  if (head.size() > kMaxHeadBytes) return error(431, "The request head is too large.");
  size_t end = head.find("\r\n");
  if (end == std::string_view::npos) return error(400, "Malformed request head.");
  if (auto e = parse_request_line(head.substr(0, end), request)) return e;
  head.remove_prefix(end + 2);
  bool length_seen = false;
  while (true) {
    end = head.find("\r\n");
    if (end == std::string_view::npos) return error(400, "Malformed request head.");
    std::string_view line = head.substr(0, end);
    head.remove_prefix(end + 2);
    if (line.empty()) break;
    // Tested before the append, so exactly kMaxHeaders lines are accepted and one more is refused.
    if (request.headers.size() == kMaxHeaders) return error(431, "Too many request headers.");
    size_t colon = line.find(':');
    // A name must be a pure token, which also refuses a space before the colon and continuation
    // lines that start with a blank.
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) {
      return error(400, "Malformed request header.");
    }
    std::string name = lower(line.substr(0, colon));
    std::string_view value = trim(line.substr(colon + 1));
    if (!std::all_of(value.begin(), value.end(), is_field_value_char)) {
      return error(400, "A request header holds control characters.");
    }
    // With transfer codings refused, Content-Length is the only thing that decides where a body
    // ends.
    if (name == "transfer-encoding") return error(501, "Transfer codings are not accepted; send Content-Length.");
    if (name == "content-length") {
      if (auto e = take_content_length(value, request, &length_seen)) return e;
    }
    request.headers.emplace_back(std::move(name), std::string(value));
  }
  // The caller passes the head alone; body bytes after the blank line would be an error.
  if (!head.empty()) return error(400, "Malformed request head.");
  if (request.minor_version == 1 && !request.header("host")) return error(400, "The Host header is missing.");
  return std::nullopt;
}

// Returns nullopt for the whole form on a broken escape, a repeated name or too many fields; an
// empty body gives an empty map. For a=1&&b the empty pair is skipped, a maps to 1 and b, having
// no equals sign, maps to an empty value.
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
    if (!name || !value || fields.size() == kMaxFields) return std::nullopt;
    // emplace leaves an existing entry alone and reports false, which is how a repeated name is
    // noticed.
    if (!fields.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
  }
  return fields;
}

// Returns the first match without decoding it. The pair is split at its first equals sign, so
// b=x=y gives x=y for b. An absent cookie and one with an empty value look the same to the caller.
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
  response.body += '\n';
  return response;
}

std::string serialize(const HttpResponse& response, bool keep_alive, bool head_only) {
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason_phrase(response.status) + "\r\n";
  out += "Content-Type: " + response.content_type + "\r\n";
  // The full body size is announced even when head_only leaves the body out, so HEAD reports the
  // length GET would send.
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  out += "X-Content-Type-Options: nosniff\r\n";
  out += "X-Frame-Options: DENY\r\n";
  out += "Referrer-Policy: no-referrer\r\n";
  out += "Content-Security-Policy: default-src 'self'; frame-ancestors 'none'; form-action 'self'\r\n";
  // Extra headers are copied as they stand, so their names and values must not contain CR or LF.
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  out += "\r\n";
  if (!head_only) out += response.body;
  return out;
}

}  // namespace host::server::web
