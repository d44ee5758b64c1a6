/*
** msgnums.h -- the numbers of the options and texts in vidirero.msg.
**
** The message source declares each number with its kind and, for texts,
** the kinds of the arguments; the module refers to them only by these names.
*/
#ifndef VIDIRERO_MSGNUMS_H
#define VIDIRERO_MSGNUMS_H

/* Options. */
enum {
  OPT_USE_KEY = 2,
  OPT_PRIVILEGED_KEY = 3,
  OPT_CLIENT_KEY = 4,
  OPT_WAIT_DAYS = 6,
  OPT_LOG_FILE = 8,
  OPT_CONSOLE_AUDIT = 9,
  OPT_CREDIT_CHARGE = 10,
  OPT_DAY_CHARGE = 11,
  OPT_MAX_HANDLE_LEN = 12,
  OPT_ANNOUNCE_CHANGES = 13,
  OPT_ANNOUNCE_BELL = 14,
  OPT_NORMALISE_HANDLES = 15,
  OPT_CHECK_FORBIDDEN = 16,
  OPT_FORWARD_MAIL = 17,
  OPT_COPY_REGISTRY = 18,
  OPT_FORBIDDEN_WORDS = 29,
};

/* Texts. */
enum {
  MSG_ENTRY = 20,          /* wait_days, day_charge, credit_charge      */
  MSG_CLIENT_WELCOME = 21, /* wait_days, credit_charge, day_charge      */
  MSG_ENTRY_PRIVILEGED = 22,
  MSG_CLIENT_WELCOME_PRIV = 23,
  MSG_CLIENT_WELCOME_END = 24,
  MSG_CLIENT_HELP_WAITING = 25, /* wait_days, last date, next date         */
  MSG_CLIENT_HELP_NO_PAY = 26,  /* day_charge, credit_charge, days, credits */
  MSG_CLIENT_HELP_MAY = 27,     /* forward word, registry word, wait, charge */
  MSG_CLIENT_HELP_PRIV = 28,    /* forward word, registry word             */
  MSG_NO_USE_KEY = 30,
  MSG_MENU_TOP = 31,
  MSG_MENU_OWN = 32,
  MSG_MENU_FORCED = 33,
  MSG_MENU_LINE1 = 34,
  MSG_MENU_LINE2 = 35,
  MSG_MENU_LINE3 = 36,
  MSG_HELP_RULES = 37, /* max_handle_len, digit word, blank word   */
  MSG_HELP_PRIVILEGED = 38,
  MSG_HELP_CHARGE = 39, /* credit_charge, day_charge                */
  MSG_HELP_WAIT = 40,   /* wait_days                                */
  MSG_HELP_BLANK = 41,
  MSG_ASK_NEW_HANDLE = 42,
  MSG_ASK_TARGET_NEW_AGAIN = 43, /* old_handle                              */
  MSG_ASK_TARGET = 44,
  MSG_BAD_CHARACTER = 45,     /* handle, digit word, blank word           */
  MSG_TOO_LONG = 46,          /* handle, max_handle_len                   */
  MSG_TOO_SHORT = 47,         /* handle                                   */
  MSG_IN_USE = 48,            /* handle                                   */
  MSG_FORBIDDEN = 49,         /* handle                                   */
  MSG_CANNOT_PAY_CHARGE = 50, /* credit, day, credits text, days text     */
  MSG_CONFIRM_OWN = 51,       /* new_handle                               */
  MSG_CONFIRM_FORCED = 52,    /* old_handle, new_handle                   */
  MSG_NOTICE = 53,            /* old_handle, new handle                   */
  MSG_CANNOT_PAY = 54,        /* credit, day, credits text, days (u)      */
  MSG_HELP_CONFIRM_OWN = 55,
  MSG_HELP_CONFIRM_FORCED = 56,
  MSG_REGISTRY_COPIED = 57,
  MSG_DONE_FORWARD_RELOG = 58,
  MSG_DONE_FORWARD_DISCONNECT = 59,
  MSG_FORWARD_DONE = 60, /* new_handle                               */
  MSG_DONE_CLOSING = 61, /* new_handle, "disconnected"/"re-logged"   */
  MSG_RELOGGING = 62,
  MSG_IN_USE_AT_CHECK = 63, /* handle                                   */
  MSG_HELP_NEW_HANDLE = 64,
  MSG_HELP_TARGET = 65,
  MSG_HELP_TARGET_NEW = 66,
  MSG_NOT_NORMALISED = 67,
  MSG_NO_SUCH_ACCOUNT = 68, /* handle                                   */
  MSG_ASK_TARGET_NEW = 69,  /* old_handle                               */
  MSG_FORCED_NOTICE = 70,   /* by, new_handle, "disconnected"/"relogged" */
  MSG_ALERT = 71,           /* changed_by, date text, new_handle        */
  MSG_FORCED_DONE = 72,     /* old_handle, new_handle                   */
  MSG_LEAVING = 74,         /* present handle                           */
  MSG_CLIENT_FORCED_DONE = 75,
  MSG_FORWARDING_BUSY = 76, /* the handle the mail is being forwarded to */
  MSG_CHANGE_REPLACED = 77, /* old_handle, new_handle as confirmed       */
};

#endif
