// web_static.cpp -- serving the page's files from the web root.
#include "host/server/web/web_static.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace host::server::web {
namespace {

constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// The content type of a file name, or empty when its kind is not served.
std::string_view content_type_of(std::string_view name) {
  struct Kind {
    std::string_view suffix, type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".ico", "image/x-icon"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
  };
  for (const Kind& k : kinds) {
    if (name.size() > k.suffix.size() && name.ends_with(k.suffix)) return k.type;
  }
  return {};
}

// The pages whose scripts add <style> elements of their own: the browser
// terminal, whose emulator (xterm.js) sets its colours and character cells
// so.
constexpr std::string_view kInlineStylePages[] = {"terminal.html"};

// A single path segment of letters, digits, '-', '_' and '.', not starting
// with a dot: no directory can be named, and nothing hidden or above.
bool is_plain_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
  });
}

}  // namespace

HttpResponse serve_static(const std::filesystem::path& root, std::string_view path) {
  std::string_view name = path == "/" ? std::string_view("index.html") : path.substr(1);
  std::string_view type = content_type_of(name);
  if (!is_plain_name(name) || type.empty()) return text_response(404, "No such page.");
  std::error_code ec;
  std::filesystem::path file = root / std::string(name);
  if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) > kMaxFileBytes || ec) {
    return text_response(404, "No such page.");
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  if (!in) return text_response(404, "No such page.");
  HttpResponse response;
  response.content_type = std::string(type);
  response.body = content.str();
  response.headers.emplace_back("Cache-Control", "no-cache");
  response.inline_styles = std::ranges::find(kInlineStylePages, name) != std::end(kInlineStylePages);
  return response;
}

}  // namespace host::server::web
