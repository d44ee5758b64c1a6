// number_argument.h -- the numbers the load generators take on their
// command lines, read whole: a value that is not a number is refused, not
// read as 0.
#pragma once

#include <charconv>
#include <cstring>

namespace load {

// Reads TEXT, a decimal number with nothing after it, into VALUE; false
// (VALUE unchanged) when TEXT is no such number or does not fit in T.
template <typename T>
bool read_number(const char* text, T* value) {
  const char* end = text + std::strlen(text);
  T read{};
  const auto [at, error] = std::from_chars(text, end, read);
  if (error != std::errc() || at != end || at == text) return false;
  *value = read;
  return true;
}

}  // namespace load
