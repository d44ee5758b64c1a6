// long_handle_refusal.cpp -- the handle changer's refusal of a handle too
// long for a client request's field (see long_handle_refusal.h).
#include "host/server/web/long_handle_refusal.h"

#include "host/api/host_services.h"
#include "host/messages/catalogue.h"
#include "host/server/logon/change_quote.h"

namespace host::server::web {
namespace {

// The handle changer's texts, by their numbers in its message file.
constexpr int kNoSuchUserText = 68;  // the handle named as the user to change
constexpr int kTooLongText = 46;     // the proposed handle; max_handle_len

std::string rendered(int text, const msgarg* args, int count) {
  std::string out;
  messages::render_from(kModuleMessageFile, text, args, count, &out);
  return out;
}

}  // namespace

std::optional<std::string> long_handle_refusal(std::string_view old_handle, std::string_view new_handle) {
  const std::string old_text(old_handle);
  const std::string new_text(new_handle);
  if (old_handle.size() > kLongestFieldHandle) {
    const msgarg args[] = {{'s', old_text.c_str(), 0}};
    return rendered(kNoSuchUserText, args, 1);
  }
  if (new_handle.size() <= kLongestFieldHandle) return std::nullopt;
  // The limit the changer runs on: what it was handed at its start.
  const long long longest =
      messages::number_handed_out(kModuleMessageFile, "max_handle_len").value_or(kLongestFieldHandle);
  const msgarg args[] = {{'s', new_text.c_str(), 0}, {'d', nullptr, longest}};
  return rendered(kTooLongText, args, 2);
}

}  // namespace host::server::web
