// typed_text.h -- INTERNAL. How the board takes a typed handle or answer,
// at the terminal and on the web page alike: without the blanks around it
// (phone keyboards add one after a word).
#pragma once

#include <string>
#include <string_view>

namespace host::server {

// TEXT without leading and trailing blanks.
inline std::string trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return "";
  return std::string(text.substr(begin, text.find_last_not_of(' ') - begin + 1));
}

}  // namespace host::server
