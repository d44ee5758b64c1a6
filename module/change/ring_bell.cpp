/*
** ring_bell.cpp -- puts COUNT bell characters into the output buffer ahead
** of a notice; a count of 0 or less puts none.
*/
#include "module/shell/vidirero.h"

void ring_bell(int count) {
  for (int i = 0; i < count; ++i) {
    prf("\a");
  }
}
