// console.cpp -- audit entries on the host console (shocst and the host's
// own): reported as an event and, when a console log is set,
// appended to it with a timestamp once the call that made them committed
// (console_log.h: the log is rotated by size).
#include "host/services/console.h"

#include <cstdarg>
#include <string>

#include "host/base/after_commit.h"
#include "host/base/event.h"
#include "host/base/settings.h"
#include "host/services/console_log.h"
#include "host/services/rotating.h"

namespace {

void append_to_log(const std::string& caption, const std::string& text) {
  host::services::append_console_log(host::settings().console_log, caption, text, host::settings().console_log_limit);
}

}  // namespace

namespace host::services {

void console_entry(std::string_view caption, std::string_view text) {
  append_to_log(std::string(caption), std::string(text));
  host::report({.kind = host::Event::Kind::console, .caption = caption, .text = text});
}

}  // namespace host::services

void shocst(const char* caption, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = host::services::rotating_vformat(format, args);
  va_end(args);
  std::string title = caption != nullptr ? caption : "";
  host::after_commit([title, text] { append_to_log(title, text); });
  host::report({.kind = host::Event::Kind::console, .caption = title, .text = text});
}
