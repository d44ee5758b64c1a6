// key_name.h -- INTERNAL. What the sysop may name a key (in the settings
// file's signup_keys and at the console): 1 to 32 letters, digits, '-' and
// '_'.  Keys are compared without regard to case.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace host::server {

inline constexpr size_t kLongestKeyName = 32;

inline bool is_key_name(std::string_view key) {
  return !key.empty() && key.size() <= kLongestKeyName &&
         std::ranges::all_of(key, [](unsigned char c) { return std::isalnum(c) != 0 || c == '-' || c == '_'; });
}

}  // namespace host::server
