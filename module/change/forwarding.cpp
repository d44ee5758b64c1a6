/*
** forwarding.cpp -- copies a user's stored mail to his new handle after an
** own-handle change, one message-library call or two per status event.
**
** Design notes
** ------------
** Each channel has one forward_job.  A job is *running* while it owns its
** three buffers (context not null): from start_forwarding to the finishing
** steps.  Every step is one status 240 that the module injected into the
** user's own channel; the step injects the next 240 unless it finished.
**
**   start_forwarding --> SEARCHING
**   SEARCHING --nextmsg 0-------------------------------> SEARCHING
**   SEARCHING --nextmsg 1, first copymsg 1 or 2 (forward_step)--> SEARCHING
**   SEARCHING --nextmsg 1, first copymsg 0 (forward_step)-------> COPYING
**   COPYING   --copymsg 0 (ren_status)-------------------> COPYING
**   COPYING   --copymsg 2 (ren_status)-------------------> SEARCHING
**   SEARCHING --nextmsg other, or first copymsg other----> FINISHED
**   COPYING   --copymsg 1 or other (ren_status)----------> FINISHED
** FINISHED (finish_forwarding): newline and message 60, request closed,
** buffers freed, no further 240.
**
** Invariants kept beyond the plain state machine:
**  - the job copies the new handle of the change that started it into its
**    own entry: every message found, and message 60 at the end (and in the
**    dialogue's wait for "ok"), go to that handle, whatever requests or
**    dialogues write into the channel's pending_change meanwhile;
**  - while a job runs, the checks refuse every other change on its channel
**    (message 76), so no later change can replace the job or the handle
**    the user was promised.  Between two steps a running job always has
**    its next 240 queued (a step in a call that was undone has its 240
**    queued again); a job whose buffers are held but whose 240 is not
**    queued was started in a host call that was undone, and its mail
**    request with it: it blocks nothing, and the next start_forwarding on
**    the channel releases it;
**  - a status 240 on a channel without a running job (never started, or
**    finished) calls nothing of the message library and touches no buffer;
**    it shows only the progress dot;
**  - start_forwarding on a channel whose earlier job never finished (the
**    user re-logged before it ended) first closes that request and returns
**    its buffers, and so does shutdown for every job still unfinished,
**    so nothing is left allocated.
** The progress dot is shown for every 240 unless the channel's flag bit 23
** (a graphical client) is set.
*/
#include <cstring>

#include "module/shell/vidirero.h"

static bool job_running(const struct forward_job_entry *job) { return job->context != nullptr; }

static void release_job(struct forward_job_entry *job) {
  clsgmerq(job->context);
  galfree(job->text);
  galfree(job->context);
  galfree(job->header);
  job->text = nullptr;
  job->context = nullptr;
  job->header = nullptr;
}

static void finish_forwarding(struct forward_job_entry *job) {
  setmbk(ren_messages);
  prf("\n");
  prfmsg(MSG_FORWARD_DONE, job->new_handle);
  outprf(usrnum);
  rstmbk();
  job->state = FORWARD_FINISHED;
  release_job(job);
}

void release_forwarding_jobs(void) {
  for (int channel = 0; channel < MAX_CHANNELS; ++channel) {
    struct forward_job_entry *job = &forward_job[channel];
    if (job_running(job)) {
      release_job(job);
      job->state = FORWARD_FINISHED;
    }
  }
}

int forwarding_runs(void) { return job_running(&forward_job[usrnum]) && btuinq(usrnum, FORWARD_STATUS) ? 1 : 0; }

const char *forwarding_handle(void) { return forward_job[usrnum].new_handle; }

int refuse_while_forwarding(void) {
  if (!forwarding_runs()) {
    return 0;
  }
  setmbk(ren_messages);
  prfmsg(MSG_FORWARDING_BUSY, forwarding_handle());
  rstmbk();
  return 1;
}

void start_forwarding(const char *new_handle) {
  struct forward_job_entry *job = &forward_job[usrnum];
  if (job_running(job)) {
    release_job(job);
  }
  set_handle(job->new_handle, new_handle);
  job->state = FORWARD_SEARCHING;
  job->text = static_cast<char *>(alcmem(static_cast<size_t>(txtlen())));
  job->header = static_cast<char *>(alcmem(MAIL_HEADER_SIZE));
  job->context = static_cast<char *>(alcmem(MAIL_CONTEXT_SIZE));
  memset(job->context, 0, MAIL_CONTEXT_SIZE);
  inigmerq(job->context);
  inictx(job->context, usaptr, 1, 0, 0, 0);
  btuinj(usrnum, FORWARD_STATUS);
}

/* A SEARCHING step with RESULT, nextmsg's answer: 1 starts copying the
** message found to the new handle, 0 waits for the next step, anything else
** finishes the job.  Does nothing without a running job. */
static void forward_step(int result) {
  struct forward_job_entry *job = &forward_job[usrnum];
  if (!job_running(job) || result == 0) {
    return;
  }
  if (result != 1) {
    finish_forwarding(job);
    return;
  }
  job->state = FORWARD_COPYING;
  char *recipient = job->header + MAIL_RECIPIENT_AT;
  set_handle(recipient, job->new_handle);
  valadr(job->context, usaptr, recipient, 0);
  valatt(job->context, usaptr, recipient, 0);
  valpri(job->context, usaptr, recipient, 0);
  int copied = copymsg(job->context, job->header, job->text);
  if (copied == 1 || copied == 2) {
    job->state = FORWARD_SEARCHING;
  } else if (copied != 0) {
    finish_forwarding(job);
  }
}

static void continue_copy(struct forward_job_entry *job) {
  int copied = copymsg(job->context, job->header, job->text);
  if (copied == 0) {
    btuinj(usrnum, FORWARD_STATUS);
  } else if (copied == 2) {
    job->state = FORWARD_SEARCHING;
    btuinj(usrnum, FORWARD_STATUS);
  } else {
    finish_forwarding(job);
  }
}

void ren_status(void) {
  if (status != FORWARD_STATUS) {
    dfsthn();
    return;
  }
  if ((usrptr->flags & CHANNEL_CLIENT) == 0) {
    prf(".");
    outprf(usrnum);
  }
  struct forward_job_entry *job = &forward_job[usrnum];
  if (!job_running(job)) {
    return;
  }
  if (job->state == FORWARD_SEARCHING) {
    forward_step(nextmsg(job->context, job->header, job->text));
    if (job->state != FORWARD_FINISHED) {
      btuinj(usrnum, FORWARD_STATUS);
    }
  } else if (job->state == FORWARD_COPYING) {
    continue_copy(job);
  }
}
