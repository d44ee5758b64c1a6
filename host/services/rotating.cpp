// rotating.cpp -- the ring of text buffers, and spr and l2as on top of it.
#include "host/services/rotating.h"

#include <cstdarg>
#include <cstdio>

namespace host::services {
namespace {
char ring[ROTATING_BUFFERS][ROTATING_SIZE];
int next = 0;
}  // namespace

char* rotating_vformat(const char* format, va_list args) {
  char* buffer = ring[next];
  next = (next + 1) % ROTATING_BUFFERS;
  std::vsnprintf(buffer, ROTATING_SIZE, format, args);
  return buffer;
}

char* rotating_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = rotating_vformat(format, args);
  va_end(args);
  return text;
}

}  // namespace host::services

char* spr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = host::services::rotating_vformat(format, args);
  va_end(args);
  return text;
}

char* l2as(long number) { return host::services::rotating_format("%ld", number); }
