// option_services.cpp -- stgopt, numopt and ynopt: option values of the
// selected message file (the one opnmsg opened last, or what setmbk chose).
//
// An option the file does not hold reads as "", 0 (clamped) and no.  The
// text stgopt returns stays valid until the file is closed.
#include <algorithm>
#include <charconv>

#include "host/messages/message_files.h"

namespace host::messages {
namespace {

const OptionEntry* find_option(int number) {
  const msgfile* file = selected_file();
  if (!file) return nullptr;
  const auto found = file->catalogue.options.find(number);
  return found == file->catalogue.options.end() ? nullptr : &found->second;
}

long long number_in(const std::string& text) {
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

}  // namespace
}  // namespace host::messages

using namespace host::messages;

extern "C" char* stgopt(int number) {
  static char empty[1];
  empty[0] = '\0';
  msgfile* file = selected_file();
  const OptionEntry* option = find_option(number);
  if (!file || !option) return empty;
  // Hand out one stable copy per distinct value, kept until clsmsg.
  auto& handed = file->handed_out;
  const auto same = std::find(handed.begin(), handed.end(), option->value);
  std::string& text = same != handed.end() ? *same : handed.emplace_back(option->value);
  file->strings_handed_out.insert_or_assign(option->name, text);
  return text.data();
}

extern "C" int numopt(int number, int low, int high) {
  if (low > high) std::swap(low, high);
  const OptionEntry* option = find_option(number);
  const long long value = std::clamp<long long>(option ? number_in(option->value) : 0, low, high);
  if (option) selected_file()->numbers_handed_out.insert_or_assign(option->name, value);
  return static_cast<int>(value);
}

extern "C" int ynopt(int number) {
  const OptionEntry* option = find_option(number);
  return option && option->value == "yes" ? 1 : 0;
}
