// input.cpp -- the typed line and its words.
//
// The line is held in `input`.  parsin() splits it in place: every blank
// becomes a NUL and margv points at each word.  rstrin() turns those NULs
// back into blanks, so the line is whole again with its blanks as typed.
// A module may rewrite the whole line between the two (a handle normalised
// in place); parsin() then splits what it finds.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "host/api/host_services.h"
#include "host/channels/line.h"

char input[INPUT_SIZE];
int margc = 0;
char* margv[MAX_WORDS];
int status = 0;

namespace {
size_t split_length = 0;  // length of the line while it is split; 0 when whole
bool is_split = false;
}  // namespace

void parsin(void) {
  rstrin();
  size_t length = std::strlen(input);
  margc = 0;
  bool in_word = false;
  for (size_t i = 0; i < length; ++i) {
    if (input[i] == ' ') {
      input[i] = '\0';
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      if (margc < MAX_WORDS) margv[margc++] = &input[i];
    }
  }
  for (int i = margc; i < MAX_WORDS; ++i) margv[i] = &input[length];
  split_length = length;
  is_split = true;
}

void rstrin(void) {
  if (!is_split) return;
  for (size_t i = 0; i < split_length; ++i) {
    if (input[i] == '\0') input[i] = ' ';
  }
  is_split = false;
}

namespace host::channels {

void set_line(std::string_view line) {
  size_t n = std::min(line.size(), sizeof input - 1);
  std::memcpy(input, line.data(), n);
  input[n] = '\0';
  // A NUL typed inside the line ends it.
  is_split = false;
  parsin();
}

}  // namespace host::channels
