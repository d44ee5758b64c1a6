/*
** shown_change.cpp -- the pair that the terminal dialogue's confirmation
** shows (message 51 for an own change, 52 for a forced one), kept apart
** from the channel's pending_change.
**
** Client requests run on the same channel as the dialogue and write their
** pair into pending_change before they are judged, so between the
** confirmation and the user's "Y" the pending pair may have become another
** one.  The confirmation keeps showing the pair it was shown with, and "Y"
** makes a change only while the pending pair is still that one; otherwise
** it is refused (message 77) and nothing is changed or charged.
*/
#include <cstring>

#include "module/frontends/dialogue.h"

/* The pair each channel's confirmation shows.  Indexed by usrnum. */
static struct pending_pair shown[MAX_CHANNELS];

void remember_shown_change(void) { shown[usrnum] = pending_change[usrnum]; }

const struct pending_pair *shown_change(void) { return &shown[usrnum]; }

int pending_is_shown(int forced) {
  const struct pending_pair *is = &pending_change[usrnum];
  const struct pending_pair *was = &shown[usrnum];
  if (strcmp(is->new_handle, was->new_handle) != 0) {
    return 0;
  }
  return !forced || strcmp(is->old_handle, was->old_handle) == 0;
}
