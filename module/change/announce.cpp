/*
** announce.cpp -- tells every other user on line that a handle has changed
** (message 53), each with at most one bell ahead of his notice.
**
** A channel is told when a user is on line there (channel state 2 or 6),
** its handle begins with a handle character (an empty slot fails here), it
** is not the current channel, and its user is not the one whose handle
** changed.  Each notice is formatted and delivered before the next; injoth
** leaves the buffer empty.  The other-channel variables are moved.
*/
#include "module/shell/vidirero.h"

static bool should_hear_of_change(int channel) {
  const int32_t state = othusp->channel_state;
  if (state != CHANNEL_ONLINE && state != CHANNEL_IN_MODULE) {
    return false;
  }
  if (!isuidc(static_cast<unsigned char>(othuap->handle[0]))) {
    return false;
  }
  if (channel == usrnum) {
    return false;
  }
  return !sameas(othuap->handle, pending_change[usrnum].old_handle);
}

void announce_change(const char *new_handle) {
  REQUIRES(prfbuf[0] == '\0');
  setmbk(ren_messages);
  for (int channel = 0; channel < nterms; ++channel) {
    othusn = channel;
    othusp = usroff(channel);
    othuap = uacoff(channel);
    if (!should_hear_of_change(channel)) {
      continue;
    }
    if (announce_bell) {
      ring_bell(1);
    }
    prfmsg(MSG_NOTICE, pending_change[usrnum].old_handle, new_handle);
    injoth();
  }
  rstmbk();
}
