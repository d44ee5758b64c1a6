/*
** agent_write.cpp -- ren_agent_write, the client's write requests: a
** proposed change to check ("sau:checkchange") or to make ("sau:change").
**
** The body is a pending_change entry in the client's string form: an empty
** old_handle asks for the user's own handle to change (use_key needed),
** any other names the user whose handle a privileged user changes by force
** (privileged_key needed).  The two handles replace the channel's pending
** pair before the key is tested, so that "sau:failreason" reads the last
** pair sent.  A body of any length is taken for its first 60 bytes, the
** rest of the work area left zero, and each field cut to 29 characters:
** nothing is written past the work area or the pending entry.
*/
#include <cstring>

#include "module/frontends/agent.h"

static const size_t BODY_SIZE = sizeof(struct pending_pair);

/* Takes the first LENGTH bytes of BODY, at most 60, into a zeroed work
** area laid out as the body, converts both fields to strings of at most 29
** characters and puts them into the channel's pending pair. */
static void take_body(uint16_t length, const void *body) {
  struct pending_pair work = {};
  size_t taken = length < BODY_SIZE ? length : BODY_SIZE;
  if (taken > 0) {
    memcpy(&work, body, taken);
  }
  b2ccvt(work.old_handle, HANDLE_SIZE);
  b2ccvt(work.new_handle, HANDLE_SIZE);
  work.old_handle[HANDLE_SIZE - 1] = '\0';
  work.new_handle[HANDLE_SIZE - 1] = '\0';

  struct pending_pair *pending = &pending_change[usrnum];
  set_handle(pending->old_handle, work.old_handle);
  set_handle(pending->new_handle, work.new_handle);
}

/* Answers a passing check with the pending pair as it would be used: the
** stored form of a forced change's target, the normalised proposal. */
static int answer_checked_pair(void) {
  struct pending_pair reply = {};
  set_handle(reply.old_handle, pending_change[usrnum].old_handle);
  set_handle(reply.new_handle, pending_change[usrnum].new_handle);
  c2bcvt(reply.old_handle, HANDLE_SIZE);
  c2bcvt(reply.new_handle, HANDLE_SIZE);
  return rsp2write(1, BODY_SIZE, &reply, 0);
}

/* "sau:checkchange": refusal texts keep their newlines. */
static int answer_check(int own_handle) {
  int result = own_handle ? check_own_request(0) : check_forced_change();
  return result == 1 ? answer_checked_pair() : r2wprf(0);
}

/* "sau:change": the change made, or its refusal, in a one-line text. */
static int answer_change(int own_handle) {
  int made = 0;
  if (own_handle) {
    if (check_own_request(1) == 1) {
      set_handle(pending_change[usrnum].old_handle, usaptr->handle);
      do_own_change();
      made = 1;
    }
  } else if (check_forced_change() == 1) {
    do_forced_change();
    setmbk(ren_messages);
    prfmsg(MSG_CLIENT_FORCED_DONE);
    rstmbk();
    made = 1;
  }
  flatten_newlines(prfbuf);
  return r2wprf(made);
}

int ren_agent_write(struct agentreq *request, uint16_t length, void *body) {
  if (!stdchk(client_key)) {
    return rejectreq();
  }
  const char *name = cnvs2d(request);
  int is_check = sameas(name, "sau:checkchange");
  if (!is_check && !sameas(name, "sau:change")) {
    return rejectreq();
  }

  take_body(length, body);
  int own_handle = pending_change[usrnum].old_handle[0] == '\0';
  if (!(own_handle ? haskey(use_key) : holds_privileged_key())) {
    return rejectreq();
  }
  return is_check ? answer_check(own_handle) : answer_change(own_handle);
}
