/*
** host_services.h -- PUBLIC. The one door between a loaded module and the host.
**
** A module is a shared library with one exported entry.  Everything it does --
** output, input, channels, accounts, keys, data files, messages, dates, the
** console, memory, client requests and the mail library -- goes through the
** services declared here.  They are implemented by the host program and the
** module's references resolve against it when the host loads the library.
**
** Conventions: plain C calls with terse names, small integer results, nothing
** thrown.  All calls are made on the host's single thread, inside a host call
** into the module, with the current-channel variables set for that call.
** Texts are NUL-terminated.  A handle is at most 29 characters in a 30-byte
** field.
*/
#ifndef HOST_API_HOST_SERVICES_H
#define HOST_API_HOST_SERVICES_H

#include <cstddef>
#include <cstdint>

#define HOST_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

extern "C" {

/* ---------------------------------------------------------------- records */

enum { HANDLE_SIZE = 30, ACCOUNT_SIZE = 304, CLASS_NAME_SIZE = 20 };

/* Account record: one per user in the account file, and the host's in-memory
** copy for every channel with a user on line.  The module reads and copies
** it whole; the fields it uses are named, the rest belong to the host. */
struct usracc {
  char handle[HANDLE_SIZE];      /*   0: log-on name, the account file's key  */
  char pwhash[128];              /*  30: host: salted password hash           */
  char host_reserved1[62];       /* 158: host: unused                         */
  uint16_t flags;                /* 220: account flags                        */
  char host_reserved2[34];       /* 222: host: unused                         */
  char class_name[CLASS_NAME_SIZE]; /* 256: accounting class name            */
  uint16_t days_left;            /* 276: subscription days left              */
  char host_reserved3[2];        /* 278: host: unused                         */
  int32_t credits;               /* 280: credits                              */
  char host_reserved4[20];       /* 284: host: unused                         */
};
static_assert(sizeof(usracc) == ACCOUNT_SIZE, "account record is 304 bytes");
static_assert(offsetof(usracc, flags) == 220);
static_assert(offsetof(usracc, class_name) == 256);
static_assert(offsetof(usracc, days_left) == 276);
static_assert(offsetof(usracc, credits) == 280);

/* Account flag bits the host acts on. */
enum {
  ACCOUNT_ACTIVE = 0x0002,   /* clear together with RETIRED set: retired   */
  ACCOUNT_RETIRED = 0x0008,  /* the handle was replaced by a handle change */
};

/* Accounting class record. */
struct clsrec {
  char name[CLASS_NAME_SIZE];    /*  0: class name                            */
  char host_reserved[76];        /* 20: host: unused                          */
  uint8_t flags;                 /* 96: CLASS_DAY_BASED and others            */
  char host_reserved2[31];       /* 97: host: unused                          */
};
static_assert(offsetof(clsrec, flags) == 96);
enum { CLASS_DAY_BASED = 0x20 };

/* Channel record: the host's per-channel state in memory. */
struct __attribute__((packed)) user {
  uint32_t flags;                /*  0: channel flags (see CHANNEL_*)         */
  char host_reserved1[12];       /*  4: host: unused                          */
  int32_t channel_state;         /* 16: CHANNEL_ONLINE, CHANNEL_IN_MODULE ... */
  char host_reserved2[8];        /* 20: host: unused                          */
  int32_t substate;              /* 28: the module's dialogue state           */
  char host_reserved3[36];       /* 32: host: unused                          */
  struct clsrec *class_ptr;      /* 68: the user's class record               */
  char host_reserved4[52];       /* 76: host: unused                          */
};
static_assert(sizeof(user) == 128);
static_assert(offsetof(user, channel_state) == 16);
static_assert(offsetof(user, substate) == 28);
static_assert(offsetof(user, class_ptr) == 68);

enum {
  CHANNEL_FORWARDING = 1u << 13, /* mail is being forwarded after a change    */
  CHANNEL_CLIENT = 1u << 23,     /* graphical client: disconnect, not re-log  */
};
enum {
  CHANNEL_FREE = 0,
  CHANNEL_LOGGING_ON = 1,
  CHANNEL_ONLINE = 2,
  CHANNEL_IN_MODULE = 6,
};

enum { MAX_CHANNELS = 256 };

/* ------------------------------------------------------ registration */

/* Module descriptor, registered at start-up and kept for the module's life.
** Unused entries are null. */
struct module {
  char descrp[25];                      /* description shown to the sysop     */
  void (*on_logon)(void);               /* 1: a user logged on                */
  int16_t (*on_input)(void);            /* 2: a line typed in the module      */
  void (*on_status)(void);              /* 3: a status event on a channel     */
  void (*on_injected)(void);            /* 4: unused by this host             */
  void (*on_logoff)(void);              /* 5: unused by this host             */
  void (*on_hangup)(void);              /* 6: unused by this host             */
  void (*on_midnight)(void);            /* 7: unused by this host             */
  void (*on_delete_account)(const char *handle); /* 8: account deleted       */
  void (*on_shutdown)(void);            /* 9: the host shuts down             */
};

struct agentreq; /* a client request, opaque; cnvs2d() names it */

/* Agent descriptor: the module's handlers for the graphical client. */
struct agent {
  char name[12];
  int (*read)(int ignored, struct agentreq *request);
  int (*write)(struct agentreq *request, uint16_t length, void *body);
  void (*opened)(void);
  void (*closed)(void);
};

/* Registers the module; returns its module number. */
int register_module(struct module *descriptor);
/* Registers the module's client agent. */
void register_agent(struct agent *descriptor);
/* Adds ROUTINE to the routines run when a user has logged on. */
void hook_connect(int (*routine)(void));
/* Password-check vector: answers non-zero when the logon may proceed.  The
** argument is the password typed at logon; usaptr is the account. */
extern int (*chkpsw)(const char *password);
/* Module name from a module definition file name. */
char *gmdnam(const char *mdf_name);

/* ----------------------------------------------------------- channels */

extern int usrnum;             /* current channel                       */
extern struct user *usrptr;    /* its channel record                    */
extern struct usracc *usaptr;  /* its account record                    */
extern int othusn;             /* another channel                       */
extern struct user *othusp;
extern struct usracc *othuap;
extern int nterms;             /* number of channels                    */

struct user *usroff(int channel);
struct usracc *uacoff(int channel);
/* Non-zero when HANDLE is on line; then sets othusn, othusp and othuap. */
int onsysn(const char *handle, int any_state);

/* -------------------------------------------------------------- input */

enum { INPUT_SIZE = 1024, MAX_WORDS = 64 };
extern char input[INPUT_SIZE]; /* the line, split into words by NULs    */
extern int margc;              /* number of words                       */
extern char *margv[MAX_WORDS]; /* the words                             */
extern int status;             /* status code of a status event         */
void rstrin(void);             /* rejoin input into one line            */
void parsin(void);             /* split input into margc/margv again    */
void dfsthn(void);             /* default handling of `status`          */

/* ------------------------------------------------------------- output */

struct msgfile; /* an open message file */

enum { OUTPUT_SIZE = 16384 };
extern char *prfbuf;           /* the output buffer, NUL-terminated     */

/* Selects FILE for prfmsg until rstmbk() restores the previous one. */
void setmbk(struct msgfile *file);
void rstmbk(void);

/* One argument of a message text: a text ('s'), a signed ('d') or an
** unsigned ('u') number.  prfmsg checks them against the message's declared
** argument kinds; see prfmsg below. */
struct msgarg {
  char kind;
  const char *text;
  long long number;
};
/* Appends text MSGNUM of the selected message file, formatted with ARGS. */
void prfmsg_args(int msgnum, const struct msgarg *args, int count);
/* Shows text MSGNUM with ARGS, then hangs the current channel up. */
void byenow_args(int msgnum, const struct msgarg *args, int count);

void prf(const char *text);    /* appends TEXT as it stands             */
void clrprf(void);             /* empties the output buffer             */
/* Sends the output buffer to CHANNEL and empties it. */
int outprf(int channel);
/* Delivers the output buffer to othusn and empties it; 0 when refused. */
int injoth(void);

/* Formats into one of several rotating buffers; successive calls keep
** earlier results intact. */
char *spr(const char *format, ...) HOST_PRINTF(1, 2);
char *l2as(long number);
/* Shows an audit entry on the console. */
void shocst(const char *caption, const char *format, ...) HOST_PRINTF(2, 3);

/* ------------------------------------------------------------ control */

void btuinj(int channel, int status_code); /* queue a status for CHANNEL   */
void bbsdsc(int channel);                  /* disconnect CHANNEL           */

/* --------------------------------------------------------------- users */

int haskey(const char *key);   /* the current user or his class holds KEY  */
int stdchk(const char *key);   /* the same, for client requests            */
int isuidc(int c);             /* C may stand in a handle                  */
void makhdl(char *handle);     /* normalise a handle in place              */
int sameas(const char *a, const char *b);  /* equal, ignoring case        */
int samein(const char *a, const char *b);  /* A occurs in B, ignoring case */
struct clsrec *fndcls(const char *name);   /* class by name, or null       */

enum { KEY_LIST_SIZE = 1024 };
/* Fills LIST (KEY_LIST_SIZE bytes) with the keys of HANDLE. */
int getlst(const char *handle, char *list);
int nkyrec(const char *handle);                  /* new key record        */
int givkey(const char *handle, const char *list); /* give keys of LIST    */
int addxrf(const char *handle);                  /* add cross reference   */

/* ---------------------------------------------------------- data files */

struct dfafile; /* an open data file */
extern struct dfafile *accbb; /* the account file */

struct dfafile *dfaOpen(const char *name, int record_length, int unused);
void dfaClose(struct dfafile *file);
/* Selects FILE for the calls below; dfaRstBlk() restores the previous
** selection.  Selections nest. */
void dfaSetBlk(struct dfafile *file);
void dfaRstBlk(void);
enum { DFA_EQUAL = 5, DFA_EXISTS = 55 };
/* Looks KEY up; non-zero when found: copies the record into BUFFER unless it
** is null, and makes it the current record. */
int dfaAcqLock(void *buffer, const void *key, int key_number, int mode, int lock);
/* Non-zero when a record with KEY exists. */
int dfaQuery(const void *key, int key_number, int mode);
int dfaInsert(const void *buffer); /* adds BUFFER; fails on an existing key */
int dfaUpdate(const void *buffer); /* rewrites the current record          */
int dfaDelete(void);               /* deletes the current record           */

/* ------------------------------------------------------------- options */

struct msgfile *opnmsg(const char *name);
void clsmsg(struct msgfile *file);
char *stgopt(int number);
int numopt(int number, int low, int high);
int ynopt(int number);

/* --------------------------------------------------------------- dates */

/* Packed date: day bits 0-4, month bits 5-8, years since 1980 bits 9-15. */
uint16_t today(void);
/* Time of day in seconds since midnight. */
uint32_t now(void);
char *ncdate(uint16_t date);   /* "MM/DD/YYYY" */
char *nctime(uint32_t time);   /* "HH:MM:SS"   */

/* -------------------------------------------------------------- memory */

void *alcmem(size_t size);     /* never null; zeroed                    */
void galfree(void *block);
/* Copies at most SIZE-1 characters of SRC and a NUL into DST. */
char *stzcpy(char *dst, const char *src, size_t size);
/* Selector 1: the last component of PATH, into BUFFER of SIZE bytes. */
char *fileparts(int selector, const char *path, char *buffer, size_t size);

/* ---------------------------------------------------- client requests */

char *cnvs2d(struct agentreq *request);  /* the request's name          */
int rsp2read(int code, int length, const void *data, int unused);
int r2rprf(int code);                    /* answer with the output buffer */
int rsp2write(int code, int length, const void *body, int unused);
int r2wprf(int code);
int rejectreq(void);
void b2ccvt(char *field, int size);      /* client form to C string      */
void c2bcvt(char *field, int size);      /* C string to client form      */

/* ------------------------------------------------------- mail library */

enum { MAIL_CONTEXT_SIZE = 1536, MAIL_HEADER_SIZE = 672, MAIL_RECIPIENT_AT = 274 };
int txtlen(void);
void inigmerq(void *context);
void inictx(void *context, struct usracc *account, int a, int b, int c, int d);
/* 1: a message is in HEADER and TEXT; 0: ask again; other: no more. */
int nextmsg(void *context, void *header, char *text);
int valadr(void *context, struct usracc *account, char *recipient, int unused);
int valatt(void *context, struct usracc *account, char *recipient, int unused);
int valpri(void *context, struct usracc *account, char *recipient, int unused);
/* 1: copied; 0: ask again; 2: a continued copy completed; other: failed. */
int copymsg(void *context, void *header, char *text);
void clsgmerq(void *context);

} /* extern "C" */

/* Type-safe front ends of the message formatters: every argument travels
** with its kind, so no wording can make the host read a wrong argument. */
namespace host_args {
inline msgarg of(const char *s) { return msgarg{'s', s, 0}; }
inline msgarg of(char *s) { return msgarg{'s', s, 0}; }
inline msgarg of(int n) { return msgarg{'d', nullptr, n}; }
inline msgarg of(long n) { return msgarg{'d', nullptr, n}; }
inline msgarg of(short n) { return msgarg{'d', nullptr, n}; }
inline msgarg of(unsigned n) { return msgarg{'u', nullptr, static_cast<long long>(n)}; }
inline msgarg of(uint16_t n) { return msgarg{'u', nullptr, n}; }
}  // namespace host_args

template <typename... Args>
inline void prfmsg(int msgnum, Args... args) {
  const msgarg list[] = {host_args::of(args)..., msgarg{0, nullptr, 0}};
  prfmsg_args(msgnum, list, static_cast<int>(sizeof...(Args)));
}

template <typename... Args>
inline void byenow(int msgnum, Args... args) {
  const msgarg list[] = {host_args::of(args)..., msgarg{0, nullptr, 0}};
  byenow_args(msgnum, list, static_cast<int>(sizeof...(Args)));
}

#endif /* HOST_API_HOST_SERVICES_H */
