/*
** checked_change.cpp -- the change each channel's last check accepted, so
** that a change is made only as it was judged (the REQUIRES of
** do_own_change and do_forced_change).
*/
#include <cstring>

#include "module/shell/vidirero.h"

/* The accepted change of each channel and the kind of check that accepted
** it; kind 0: none.  An own change is judged on its new handle alone (the
** caller puts his present handle in old_handle after the check). */
static struct {
  int kind;
  struct pending_pair change;
} checked[MAX_CHANNELS];

void note_checked_change(int kind) {
  checked[usrnum].kind = kind;
  checked[usrnum].change = pending_change[usrnum];
}

int change_was_checked(int kind) {
  const struct pending_pair *was = &checked[usrnum].change;
  const struct pending_pair *is = &pending_change[usrnum];
  if (checked[usrnum].kind != kind || strcmp(was->new_handle, is->new_handle) != 0) {
    return 0;
  }
  return kind == CHECKED_OWN || strcmp(was->old_handle, is->old_handle) == 0;
}

void forget_checked_change(void) { checked[usrnum].kind = 0; }
