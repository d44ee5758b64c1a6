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
#include "module/records/records.h"
#include "module/messages/msgnums.h"

/* ---------------------------------------------------------- shell/ */

/* Options, read once at start-up. */
extern char *use_key;            /* 2  */
extern char *privileged_key;     /* 3  */
extern char *client_key;         /* 4  */
extern char *forbidden_words;    /* 29 */
extern int32_t wait_days;        /* 6,  0..365   */
extern int32_t credit_charge;    /* 10, 0..30000 */
extern int32_t day_charge;       /* 11, 0..999   */
extern int32_t max_handle_len;   /* 12, 3..29    */
extern int32_t announce_changes; /* 13 */
extern int32_t announce_bell;    /* 14 */
extern int32_t normalise_handles;/* 15 */
extern int32_t check_forbidden;  /* 16 */
extern int32_t forward_mail;     /* 17 */
extern int32_t copy_registry;    /* 18 */
extern char *log_file;           /* 8  */
extern int32_t console_audit;    /* 9  */

extern struct msgfile *ren_messages;  /* vidirero.mcv */
extern struct dfafile *lastchange_file; /* nuvlstdt.dat */
extern struct dfafile *alert_file;      /* nuvalert.dat */
extern struct dfafile *registry_file;   /* galreg2.dat  */

/* The password check that was in chkpsw before the module took it over. */
extern int (*previous_chkpsw)(const char *password);

/* Reads every option from the open message file, in the order start-up
** keeps; leaves the option values above set. */
void read_options(void);

void ren_shutdown(void);
void ren_delete_account(const char *handle);

/* The digit word and the blank word of messages 37 and 45. */
const char *digit_word(void);
const char *blank_word(void);

/* ---------------------------------------------------------- rules/ */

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
** the HANDLE_* results. */
int validate_handle(char *handle);

enum {
  STANDING_NO_KEY = 0,
  STANDING_WAITING = 1,
  STANDING_CANNOT_PAY = 2,
  STANDING_MAY_CHANGE = 3,
  STANDING_PRIVILEGED = 4,
};
/* The date DAYS days after DATE (packed dates). */
uint16_t add_days(uint16_t days, uint16_t date);
int in_waiting_period(void);
int day_based_class(void);
int can_pay(void);
/* Takes the charge of an own change: 1 paid or free, 0 cannot pay. */
int charge_change(void);
int16_t change_status(void);

/* --------------------------------------------------------- change/ */

/* 1 acceptable and charged, 0 cannot pay (message 50), -1 refused. */
int check_own_change(void);
/* Judges the pending own-handle change as check_own_change does, can_pay
** included, but takes no charge: 1 acceptable and payable (nothing in the
** output buffer), 0 cannot pay (message 50), -1 refused (its message).
** Empties the output buffer first. */
int check_own_change_only(void);
void do_own_change(void);
void copy_registry_entry(void);

/* 1 target exists and proposal acceptable, 0 refused (one message). */
int check_forced_change(void);
void do_forced_change(void);

void log_change(void);
void announce_change(const char *new_handle);
void ring_bell(int count);

int check_alert(void);
int ren_check_password(const char *password);
int ren_connect_hook(void);
void inject_to_self(void);

void start_forwarding(void);
void ren_status(void);
void forward_step(int result);

/* Formats the refusal message of a validation result RESULT for
** check_own_change and check_forced_change (63 for a handle in use). */
void show_check_refusal(int result);
/* Formats the refusal of a validation result RESULT (0 to -4) about HANDLE
** into the output buffer, with IN_USE_MESSAGE for -3 (48 in the dialogue,
** 63 at the checks).  Requires the module's message file selected; formats
** nothing for a positive result. */
void format_refusal(int result, const char *handle, int in_use_message);

/* ------------------------------------------------------ frontends/ */

int16_t ren_input(void);
void show_menu(void);
/* Substates 3, 6 and 7 of ren_input. */
int16_t forced_dialogue(int substate);

int ren_agent_read(int ignored, struct agentreq *request);
int ren_agent_write(struct agentreq *request, uint16_t length, void *body);
/* Turns every newline of TEXT into a blank, in place. */
void flatten_newlines(char *text);
/* Empties the output buffer and formats message 25, the waiting-period help:
** wait_days, the date of the user's last own change and the first date of
** his next.  REQUIRES: the module's message file is selected. */
void show_waiting_help(void);
/* Judges the channel's pending own-handle change for a client request:
** while the user's waiting period runs, 0 with message 25 in the emptied
** output buffer; otherwise check_own_change() when TAKE_CHARGE is non-zero,
** check_own_change_only() when it is zero, and their result. */
int check_own_request(int take_charge);

#endif
