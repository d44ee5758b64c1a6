// web_static.h -- INTERNAL. The page's own files, served from the web root.
#pragma once

#include <filesystem>
#include <string_view>

#include "host/server/web/web_http.h"

namespace host::server::web {

// Answers a GET or HEAD of PATH from the files directly inside ROOT.  "/"
// is index.html.  Only plain names of known kinds (.html, .js, .css, .ico,
// .png, .svg) are served; there are no directories, hidden files or
// escapes, and anything else is 404.
HttpResponse serve_static(const std::filesystem::path& root, std::string_view path);

}  // namespace host::server::web
