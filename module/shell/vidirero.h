/*
** vidirero.h -- module-wide state and the routines every part of the module
** shares.
**
** The module keeps its option values, its message-file and data-file
** handles here, filled once at start-up and read by everyone after.  The
** routines are grouped by the folder that implements them: rules/ judges
** handles and standings, change/ carries changes out, frontends/ talks to
** the terminal and the graphical client.
*/
#ifndef VIDIRERO_H
#define VIDIRERO_H

#include "host/api/host_services.h"
#include "module/messages/msgnums.h"
#include "module/records/records.h"
#include "module/shell/requires.h"

/* Statuses the module injects with btuinj. */
enum {
  FORWARD_STATUS = 240, /* the next step of mail forwarding (own channel) */
  RELOG_STATUS = 241,   /* the host re-logs the user                       */
};

/* ---------------------------------------------------------- shell/ */

/* Options, read once at start-up. */
extern char *use_key;             /* 2  */
extern char *privileged_key;      /* 3  */
extern char *client_key;          /* 4  */
extern char *forbidden_words;     /* 29 */
extern int32_t wait_days;         /* 6,  0..365   */
extern int32_t credit_charge;     /* 10, 0..30000 */
extern int32_t day_charge;        /* 11, 0..999   */
extern int32_t max_handle_len;    /* 12, 3..29    */
extern int32_t announce_changes;  /* 13 */
extern int32_t announce_bell;     /* 14 */
extern int32_t normalise_handles; /* 15 */
extern int32_t check_forbidden;   /* 16 */
extern int32_t forward_mail;      /* 17 */
extern int32_t copy_registry;     /* 18 */
extern char *log_file;            /* 8  */
extern int32_t console_audit;     /* 9  */

extern struct msgfile *ren_messages;    /* vidirero.mcv */
extern struct dfafile *lastchange_file; /* nuvlstdt.dat */
extern struct dfafile *alert_file;      /* nuvalert.dat */
extern struct dfafile *registry_file;   /* galreg2.dat  */

/* The password check that was in chkpsw before the module took it over. */
extern int (*previous_chkpsw)(const char *password);

/* Reads every option from the module's message file (ren_messages), in the
** order start-up keeps; leaves the option values above set.  Selects the
** message file itself. */
void read_options(void);

/* The module's shutdown routine: closes the message file and the three data
** files and leaves their handles null. */
void ren_shutdown(void);
/* The module's account-deletion routine: deletes HANDLE's last_change and
** change_alert records, when there are any.  Restores the file selection. */
void ren_delete_account(const char *handle);

/* The digit word ("are"/"are not") and the blank word ("is"/"is not") of
** messages 37 and 45, as isuidc answers for '1' and ' '.  Static texts. */
const char *digit_word(void);
const char *blank_word(void);

/* ---------------------------------------------------------- rules/ */

/* Every routine here judges the current user (usaptr, usrptr), reads the
** option values and restores any file selection it makes. */

enum {
  HANDLE_OK = 1,
  HANDLE_BAD_CHARACTER = 0,
  HANDLE_TOO_LONG = -1,
  HANDLE_TOO_SHORT = -2,
  HANDLE_IN_USE = -3,
  HANDLE_FORBIDDEN = -4,
};
enum { MIN_HANDLE_LEN = 3 };

/* Judges HANDLE (a writable buffer of at least 30 bytes, normalised in
** place when normalise_handles is on) for the current user; returns one of
** the HANDLE_* results.  Shows nothing. */
int validate_handle(char *handle);

/* Non-zero for the validation results that refuse a forced change (bad
** character, too long, too short, in use).  A forbidden word is never
** reported for the privileged user who acts, so it is not among them. */
int refuses_forced_change(int result);

enum {
  STANDING_NO_KEY = 0,
  STANDING_WAITING = 1,
  STANDING_CANNOT_PAY = 2,
  STANDING_MAY_CHANGE = 3,
  STANDING_PRIVILEGED = 4,
};
/* The packed date DAYS days after the packed date DATE; a sum past the last
** packed date (31 December 2107) gives that last date. */
uint16_t add_days(uint16_t days, uint16_t date);
/* Non-zero while the waiting period after the user's last own change runs:
** wait_days is not 0, he lacks privileged_key, and add_days(wait_days, the
** date of his last_change record) is after today. */
int in_waiting_period(void);
/* Non-zero when the current user holds privileged_key; an empty
** privileged_key is held by nobody. */
int holds_privileged_key(void);
/* Non-zero when the user's class is charged in subscription days. */
int day_based_class(void);
/* Non-zero when the user could pay for an own change now (free for the
** privileged and when both charges are 0).  Changes nothing. */
int can_pay(void);
/* Takes the charge of an own change, credits first, then days of a
** day-based class: reduces the field in usaptr and writes that field alone
** into the stored account.  Returns 1 paid (or free), 0 cannot pay, in
** which case nothing is changed. */
int charge_change(void);
/* The user's standing for the client requests: one of STANDING_*. */
int16_t change_status(void);

/* --------------------------------------------------------- change/ */

/* The own change judges and changes pending_change[usrnum] (new_handle,
** and old_handle set to usaptr->handle by the caller).  The checks empty
** the output buffer first; every routine leaves its messages in the buffer
** for the caller to send. */

/* Judges new_handle (normalising it in place) and takes the charge.
** Returns 1 acceptable and charged (nothing in the output buffer), 0 cannot
** pay (message 50), -1 refused (its refusal message; message 76 while a
** forwarding runs on the channel). */
int check_own_change(void);
/* Judges the pending own-handle change as check_own_change does, can_pay
** included, but takes no charge: 1 acceptable and payable (nothing in the
** output buffer), 0 cannot pay (message 50), -1 refused (its message). */
int check_own_change_only(void);
/* The pending change last accepted on the current channel, by the check of
** KIND, for the REQUIRES of do_own_change and do_forced_change: a change is
** made only as it was checked. */
enum { CHECKED_OWN = 1, CHECKED_FORCED = 2 };
/* Remembers pending_change[usrnum] as accepted by the check of KIND. */
void note_checked_change(int kind);
/* Non-zero when pending_change[usrnum] is the change the check of KIND
** accepted last on the channel (for an own change: its new_handle), and
** nothing was made of it yet. */
int change_was_checked(int kind);
/* Forgets the channel's accepted change (it is being made). */
void forget_checked_change(void);

/* Makes the own change.  REQUIRES: check_own_change answered 1 in this host
** call (change_was_checked(CHECKED_OWN)).  The account file gets a copy of the account under new_handle and
** the in-memory account is retired; keys, waiting period and (copy_registry)
** the registry entry follow the new handle; the change is logged, announced
** and audited as the options say; the closing messages are left in the
** output buffer, and with forward_mail on mail forwarding starts. */
void do_own_change(void);
/* Copies the user's registry entry, if he has one, to new_handle and leaves
** message 57 in the output buffer.  The entry under the old handle stays. */
void copy_registry_entry(void);
/* Gives NEW_HANDLE a key record with every key of OLD_HANDLE, and a cross
** reference.  OLD_HANDLE's keys stay. */
void move_keys(const char *old_handle, const char *new_handle);

/* The forced change: pending_change[usrnum].old_handle names the target (as
** typed or sent), new_handle the proposal. */

/* Empties the output buffer and judges the forced change.  Returns 1 when
** no forwarding runs on the channel, the target has an account (old_handle
** is then rewritten in its stored form) and the proposal is acceptable; 0
** with one refusal message in the output buffer otherwise.  Writes no
** file. */
int check_forced_change(void);
/* Makes the forced change, whether the target is on line or away (design
** notes in forced_do.cpp).  REQUIRES: check_forced_change answered 1 in
** this host call (change_was_checked(CHECKED_FORCED)).  Leaves message 72 in the output buffer. */
void do_forced_change(void);

/* Appends the two-line entry of the channel's pending change to log_file;
** a log that cannot be opened is reported on the console instead. */
void log_change(void);
/* Sends message 53 (pending old_handle to NEW_HANDLE) to every other user
** on line.  REQUIRES: the output buffer is empty (its text would go out with
** the first notice).  Moves othusn, othusp and othuap. */
void announce_change(const char *new_handle);
/* Appends COUNT bell characters to the output buffer (none for COUNT <= 0). */
void ring_bell(int count);

/* The module's password check, put into chkpsw at start-up: answers 0
** (refused) when previous_chkpsw refuses PASSWORD or when an offline-change
** alert was waiting for the user (it is then shown and deleted), else 1. */
int ren_check_password(const char *password);
/* The module's connect hook: shows and deletes a waiting alert as
** ren_check_password does; returns 1 when there was one, else 0. */
int ren_connect_hook(void);

/* Starts forwarding the user's stored mail to NEW_HANDLE: takes the
** channel's forward_job (releasing an unfinished earlier one), keeps its own
** copy of NEW_HANDLE, opens a mail request on his account and injects the
** first FORWARD_STATUS. */
void start_forwarding(const char *new_handle);
/* Non-zero while a forwarding job runs on the current channel: from
** start_forwarding to its finishing step, with its next FORWARD_STATUS
** queued (a job started in a host call that was undone does not run). */
int forwarding_runs(void);
/* The handle the channel's last forwarding job sends the mail to, kept
** after it finished; empty when none was started on the channel. */
const char *forwarding_handle(void);
/* For the checks before a change: while a forwarding runs on the current
** channel, formats message 76 (its handle) into the output buffer and
** returns 1, so that no other change is made on the channel until the mail
** has moved; otherwise returns 0 and formats nothing. */
int refuse_while_forwarding(void);
/* The module's status routine: FORWARD_STATUS shows a progress dot (not to a
** client) and takes the channel's next forwarding step, if a job runs; any
** other status goes to dfsthn. */
void ren_status(void);
/* Closes the mail request and returns the buffers of every forwarding job
** that never finished (its user was re-logged before the last step), on
** every channel; called at shutdown. */
void release_forwarding_jobs(void);

/* Formats the refusal message of a validation result RESULT about the
** pending new_handle, for check_own_change and check_forced_change (63 for
** a handle in use).  Selects the module's message file itself. */
void show_check_refusal(int result);
/* Formats the refusal of a validation result RESULT (0 to -4) about HANDLE
** into the output buffer, with IN_USE_MESSAGE for -3 (48 in the dialogue,
** 63 at the checks).  Selects the module's message file itself.  Formats
** nothing for a positive result. */
void format_refusal(int result, const char *handle, int in_use_message);

/* ------------------------------------------------------ frontends/ */

/* The module's input routine: handles the typed line (margc/margv, input)
** in the channel's substate and sends every message it shows.  Returns 1
** to keep the user in the module, 0 to let the host take him out. */
int16_t ren_input(void);

/* The agent's handlers of the client's read and write requests.  A request
** from a user without client_key, or of an unknown name, is rejected.  Each
** returns the result of the answer service it used; an unanswered
** "sau:renhelp" returns 0. */
int ren_agent_read(int ignored, struct agentreq *request);
int ren_agent_write(struct agentreq *request, uint16_t length, void *body);

#endif
