// console.cpp -- audit entries on the host console (shocst and the host's
// own): reported to the engine's Events and, when a console log is set,
// appended to it with a timestamp once the call that made them committed.
#include "host/services/console.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "host/engine/call.h"
#include "host/engine/host.h"
#include "host/services/rotating.h"

namespace {

void append_to_log(const std::string& caption, const std::string& text) {
  const std::filesystem::path& path = host::settings().console_log;
  if (path.empty()) return;
  std::FILE* log = std::fopen(path.c_str(), "a");
  if (log == nullptr) return;
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::fprintf(log, "%s %s: %s\n", stamp, caption.c_str(), text.c_str());
  std::fclose(log);
}

}  // namespace

namespace host::services {

void console_entry(std::string_view caption, std::string_view text) {
  append_to_log(std::string(caption), std::string(text));
  host::events().console(caption, text);
}

}  // namespace host::services

void shocst(const char* caption, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = host::services::rotating_vformat(format, args);
  va_end(args);
  std::string title = caption != nullptr ? caption : "";
  host::after_commit([title, text] { append_to_log(title, text); });
  host::events().console(title, text);
}
