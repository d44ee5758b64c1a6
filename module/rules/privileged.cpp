/*
** privileged.cpp -- whether the current user holds privileged_key.
**
** The host gives an empty key to every user; an empty privileged_key (a
** message file edited so, or options that could not be read) must make
** nobody privileged, so it is held by nobody.
*/
#include "module/shell/vidirero.h"

int holds_privileged_key(void) {
  if (privileged_key == nullptr || privileged_key[0] == '\0') {
    return 0;
  }
  return haskey(privileged_key);
}
