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
  char handle[HANDLE_SIZE];         /*   0: log-on name, the account file's key  */
  char pwhash[128];                 /*  30: host: salted password hash           */
  char host_reserved1[62];          /* 158: host: unused                         */
  uint16_t flags;                   /* 220: account flags                        */
  char host_reserved2[34];          /* 222: host: unused                         */
  char class_name[CLASS_NAME_SIZE]; /* 256: accounting class name            */
  uint16_t days_left;               /* 276: subscription days left              */
  char host_reserved3[2];           /* 278: host: unused                         */
  int32_t credits;                  /* 280: credits                              */
  char host_reserved4[20];          /* 284: host: unused                         */
};
static_assert(sizeof(usracc) == ACCOUNT_SIZE, "account record is 304 bytes");
static_assert(offsetof(usracc, flags) == 220);
static_assert(offsetof(usracc, class_name) == 256);
static_assert(offsetof(usracc, days_left) == 276);
static_assert(offsetof(usracc, credits) == 280);

/* Account flag bits the host acts on. */
enum {
  ACCOUNT_ACTIVE = 0x0002,  /* clear together with RETIRED set: retired   */
  ACCOUNT_RETIRED = 0x0008, /* the handle was replaced by a handle change */
};

/* Accounting class record. */
struct clsrec {
  char name[CLASS_NAME_SIZE]; /*  0: class name                            */
  char host_reserved[76];     /* 20: host: unused                          */
  uint8_t flags;              /* 96: CLASS_DAY_BASED and others            */
  char host_reserved2[31];    /* 97: host: unused                          */
};
static_assert(offsetof(clsrec, flags) == 96);
enum { CLASS_DAY_BASED = 0x20 };

/* Channel record: the host's per-channel state in memory. */
struct __attribute__((packed)) user {
  uint32_t flags;           /*  0: channel flags (see CHANNEL_*)         */
  char host_reserved1[12];  /*  4: host: unused                          */
  int32_t channel_state;    /* 16: CHANNEL_ONLINE, CHANNEL_IN_MODULE ... */
  char host_reserved2[8];   /* 20: host: unused                          */
  int32_t substate;         /* 28: the module's dialogue state           */
  char host_reserved3[36];  /* 32: host: unused                          */
  struct clsrec *class_ptr; /* 68: the user's class record               */
  char host_reserved4[52];  /* 76: host: unused                          */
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
  char descrp[25];                               /* description shown to the sysop     */
  void (*on_logon)(void);                        /* 1: a user logged on                */
  int16_t (*on_input)(void);                     /* 2: a line typed in the module      */
  void (*on_status)(void);                       /* 3: a status event on a channel     */
  void (*on_injected)(void);                     /* 4: unused by this host             */
  void (*on_logoff)(void);                       /* 5: unused by this host             */
  void (*on_hangup)(void);                       /* 6: unused by this host             */
  void (*on_midnight)(void);                     /* 7: unused by this host             */
  void (*on_delete_account)(const char *handle); /* 8: account deleted       */
  void (*on_shutdown)(void);                     /* 9: the host shuts down             */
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

/* Registers the module; returns its module number.  DESCRIPTOR is kept,
** not copied: it must live as long as the module is loaded. */
int register_module(struct module *descriptor);
/* Registers the module's client agent; DESCRIPTOR is kept, not copied. */
void register_agent(struct agent *descriptor);
/* The change a channel is preparing: the handle to change (empty: the
** user's own) and the handle proposed, each NUL-terminated in its field. */
struct pending_pair {
  char old_handle[HANDLE_SIZE];
  char new_handle[HANDLE_SIZE];
};
static_assert(sizeof(pending_pair) == 2 * HANDLE_SIZE);
/* Shows the host the pairs the module's channels are preparing: TABLE holds
** MAX_CHANNELS pairs, indexed by channel.  It is kept, not copied, and must
** live as long as the module is loaded.  The host only reads it, between
** host calls, to report a channel's pair (the scenario runner's `show
** pending`); each field is read up to its first NUL, at most HANDLE_SIZE
** bytes. */
void register_pending(const struct pending_pair *table);
/* Adds ROUTINE (null is ignored) to the routines run, in the order added,
** once a user has logged on and his password was accepted; usrnum and
** usaptr are his.  A routine that hangs the user up ends the round. */
void hook_connect(int (*routine)(void));
/* Password-check vector: answers non-zero when the logon may proceed.  The
** argument is the password typed at logon; usaptr is the account.  A module
** may replace it, keeping the previous routine to call. */
extern int (*chkpsw)(const char *password);
/* The module name of a module definition file name: the name without its
** folder and extension.  The text is overwritten by the next call. */
char *gmdnam(const char *mdf_name);

/* ----------------------------------------------------------- channels */

extern int usrnum;            /* current channel                       */
extern struct user *usrptr;   /* its channel record                    */
extern struct usracc *usaptr; /* its account record                    */
extern int othusn;            /* another channel                       */
extern struct user *othusp;
extern struct usracc *othuap;
extern int nterms; /* number of channels                    */

/* The channel record and the in-memory account of CHANNEL (kept within 0 to
** MAX_CHANNELS-1); never null.  Changes to them are the channel's own. */
struct user *usroff(int channel);
struct usracc *uacoff(int channel);
/* Non-zero when a user whose handle equals HANDLE (ignoring case) is on
** line on any channel, whatever ANY_STATE says; then sets othusn, othusp
** and othuap to his channel.  Otherwise they are left as they were. */
int onsysn(const char *handle, int any_state);

/* -------------------------------------------------------------- input */

enum { INPUT_SIZE = 1024, MAX_WORDS = 64 };
extern char input[INPUT_SIZE]; /* the line, split into words by NULs    */
extern int margc;              /* number of words                       */
extern char *margv[MAX_WORDS]; /* the words                             */
extern int status;             /* status code of a status event         */
/* Rejoins input into the line as typed, blanks included, after parsin. */
void rstrin(void);
/* Splits input at its blanks into margc/margv again (what it holds now:
** the module may have rewritten the line). */
void parsin(void);
/* The default handling of `status` on the current channel: 241 re-logs the
** user (his account is written back, the channel freed when the call
** returns, or, while statuses are still queued for the channel, once they
** have been delivered); a 241 for a user already leaving does nothing more.
** Any other status is ignored. */
void dfsthn(void);

/* ------------------------------------------------------------- output */

struct msgfile; /* an open message file */

enum { OUTPUT_SIZE = 16384 };
extern char *prfbuf; /* the output buffer, NUL-terminated     */

/* Selects FILE for prfmsg and the option services until rstmbk() restores
** the previous selection.  Selections nest; a file that is not open selects
** none. */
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
/* Appends text MSGNUM of the selected message file, formatted with COUNT
** ARGS, to the output buffer.  A conversion whose argument is missing or of
** another kind, or a number the file lacks, appends a visible marker. */
void prfmsg_args(int msgnum, const struct msgarg *args, int count);
/* Shows the output buffer and text MSGNUM with ARGS to the current channel,
** then hangs it up once the host call returns (the account written back;
** see btuinj for statuses still queued).  The output buffer is left empty. */
void byenow_args(int msgnum, const struct msgarg *args, int count);

/* Appends TEXT as it stands (null: nothing); the buffer keeps at most
** OUTPUT_SIZE-1 characters and cuts what does not fit. */
void prf(const char *text);
void clrprf(void); /* empties the output buffer             */
/* Sends the output buffer to CHANNEL and empties it; returns 1. */
int outprf(int channel);
/* Delivers the output buffer to othusn's user and empties it.  Returns 1
** delivered, 0 when no user is on line there or his channel refuses (the
** text is then lost). */
int injoth(void);

/* Formats into the next of 16 rotating buffers of 1024 bytes (the text cut
** to fit): the result stays intact for the next 15 calls of spr, l2as,
** ncdate and nctime. */
char *spr(const char *format, ...) HOST_PRINTF(1, 2);
char *l2as(long number); /* NUMBER in decimal, as spr keeps it     */
/* Shows an audit entry, CAPTION and the formatted text, on the console. */
void shocst(const char *caption, const char *format, ...) HOST_PRINTF(2, 3);
/* Stores ENTRY, whole lines of text, for the change log file PATH with the
** running call.  Once the call has committed the host appends it to the
** file, beginning on a line of its own, and syncs the file and the
** directory that names it; an undone call leaves no entry, and one a stop
** kept from its file is appended at the next start, once.  A file that
** cannot be written is reported on the console by the host, and its
** entries wait until it can be.  1: stored; 0: not (a failed storage, which
** undoes the call, or no PATH). */
int chglog(const char *path, const char *entry);

/* ------------------------------------------------------------ control */

/* Queues STATUS_CODE for CHANNEL: it reaches the module's status routine in
** a later host call of its own, queued statuses in order.  A user who leaves
** (hang-up, disconnect, re-log) while statuses are queued for his channel is
** gone only once they have been delivered, with his records in place, so
** work under way for him finishes; a later user of the channel never
** receives a status queued for an earlier one. */
void btuinj(int channel, int status_code);
/* Non-zero while STATUS_CODE is queued for CHANNEL and not yet delivered.
** A status queued in a host call that was undone is not queued. */
int btuinq(int channel, int status_code);
/* Disconnects CHANNEL once the current host call returns: the account is
** written back and the channel freed (see btuinj for statuses still
** queued). */
void bbsdsc(int channel);

/* --------------------------------------------------------------- users */

/* Non-zero when the current user or his class holds KEY, ignoring case; an
** empty or null KEY is held by everyone. */
int haskey(const char *key);
int stdchk(const char *key); /* the same, for client requests            */
/* Non-zero when the character C may stand in a handle: letters, - . _ '
** always; digits and the blank as the sysop allows. */
int isuidc(int c);
/* Normalises HANDLE in place: blanks at either end dropped, runs of blanks
** made one, the first letter of each word made upper case.  Never longer. */
void makhdl(char *handle);
/* Non-zero when A and B are equal, ignoring the case of letters (null: 0). */
int sameas(const char *a, const char *b);
/* Non-zero when A occurs in B, ignoring the case of letters (null: 0). */
int samein(const char *a, const char *b);
/* The class record named NAME, ignoring case, or null; records are stable. */
struct clsrec *fndcls(const char *name);

/* A key list is keys separated by blanks, NUL-terminated, of any length. */
/* The key list of every key of HANDLE's own key record, however many and
** however long (empty when he has none), in a block from alcmem that the
** caller returns with galfree.  Never null. */
char *alclst(const char *handle);
/* Each returns 1 done (or already so), 0 when it could not be stored. */
int nkyrec(const char *handle);                   /* creates a key record */
int givkey(const char *handle, const char *list); /* adds LIST's keys     */
int addxrf(const char *handle);                   /* adds a cross reference */

/* ---------------------------------------------------------- data files */

struct dfafile;               /* an open data file */
extern struct dfafile *accbb; /* the account file */

/* The calls below answer 0 and change nothing when no open file is
** selected.  Keys compare ignoring case; a record's key is its text at
** offset 0, at most 29 characters. */

/* Opens data file NAME (creating it when missing) for records of
** RECORD_LENGTH bytes.  Never null; the handle stays valid after dfaClose. */
struct dfafile *dfaOpen(const char *name, int record_length, int unused);
/* Closes FILE: every later call on it answers 0. */
void dfaClose(struct dfafile *file);
/* Selects FILE for the calls below; dfaRstBlk() restores the previous
** selection.  Selections nest. */
void dfaSetBlk(struct dfafile *file);
void dfaRstBlk(void);
enum { DFA_EQUAL = 5, DFA_EXISTS = 55 };
/* Looks KEY up (key number 0, mode DFA_EQUAL; LOCK is ignored); non-zero
** when found: copies the record into BUFFER unless it is null, and makes it
** the current record.  When not found there is no current record. */
int dfaAcqLock(void *buffer, const void *key, int key_number, int mode, int lock);
/* Non-zero when a record with KEY exists (key number 0, mode DFA_EXISTS).
** The current record is left as it was. */
int dfaQuery(const void *key, int key_number, int mode);
/* Adds BUFFER and makes it current; 0 when its key exists (the stored
** record is then untouched). */
int dfaInsert(const void *buffer);
/* Rewrites the current record with BUFFER, whose key may differ; 0 when
** there is no current record or the new key belongs to another record. */
int dfaUpdate(const void *buffer);
/* Deletes the current record; 0 when there is none.  No record is current
** afterwards. */
int dfaDelete(void);

/* ------------------------------------------------------------- options */

/* Opens the compiled message file NAME (a plain file name in the host's
** message directory) and selects it.  Never null; a file that cannot be
** read opens with no options and no texts, and the fault goes to stderr. */
struct msgfile *opnmsg(const char *name);
/* Closes FILE and removes it from every selection. */
void clsmsg(struct msgfile *file);
/* Option NUMBER of the selected file.  An option the file lacks reads as
** "", 0 (then kept within LOW..HIGH) and no.  stgopt's text stays valid
** until the file is closed. */
char *stgopt(int number);
int numopt(int number, int low, int high); /* kept within LOW..HIGH     */
int ynopt(int number);                     /* 1 yes, 0 no               */

/* --------------------------------------------------------------- dates */

/* Packed date: day bits 0-4, month bits 5-8, years since 1980 bits 9-15. */
uint16_t today(void);
/* Time of day in seconds since midnight. */
uint32_t now(void);
char *ncdate(uint16_t date); /* "MM/DD/YYYY", in a rotating buffer (spr) */
char *nctime(uint32_t time); /* "HH:MM:SS", in a rotating buffer (spr)   */

/* -------------------------------------------------------------- memory */

/* A zeroed block of SIZE bytes; never null.  Every block is returned with
** galfree (the host counts those outstanding). */
void *alcmem(size_t size);
void galfree(void *block); /* null is ignored                       */
/* Copies at most SIZE-1 characters of SRC (null: none) and a NUL into DST;
** returns DST.  SIZE 0 writes nothing. */
char *stzcpy(char *dst, const char *src, size_t size);
/* Selector 1: the last component of PATH, into BUFFER of SIZE bytes (as
** stzcpy); any other selector copies PATH whole.  Returns BUFFER. */
char *fileparts(int selector, const char *path, char *buffer, size_t size);

/* ---------------------------------------------------- client requests */

/* A request is answered once, by one of the answer calls below, each for
** the current channel's request and returning 1. */
char *cnvs2d(struct agentreq *request); /* the request's name ("" for null) */
/* Answers a read request with CODE and LENGTH bytes of DATA. */
int rsp2read(int code, int length, const void *data, int unused);
/* Answers a read request with CODE and the output buffer, emptied. */
int r2rprf(int code);
/* Answers a write request with CODE and LENGTH bytes of BODY. */
int rsp2write(int code, int length, const void *body, int unused);
/* Answers a write request with CODE and the output buffer, emptied. */
int r2wprf(int code);
int rejectreq(void); /* refuses the request          */
/* Client form to C string: FIELD of SIZE bytes ends in a NUL inside it. */
void b2ccvt(char *field, int size);
/* C string to client form: zero bytes after the text to the end of FIELD. */
void c2bcvt(char *field, int size);

/* ------------------------------------------------------- mail library */

/* A mail request lives in the caller's CONTEXT of MAIL_CONTEXT_SIZE bytes,
** from inigmerq to clsgmerq; a call on a context that is not an open
** request answers -1 (or does nothing).  HEADER is MAIL_HEADER_SIZE bytes
** with the recipient's handle field at MAIL_RECIPIENT_AT; TEXT is txtlen()
** bytes.  The request's progress is stored with the host call that makes
** it, so it is undone with an undone call; each message is copied once. */
enum { MAIL_CONTEXT_SIZE = 1536, MAIL_HEADER_SIZE = 672, MAIL_RECIPIENT_AT = 274 };
int txtlen(void); /* the size of a message text buffer     */
/* Opens a request in CONTEXT (zeroed, or a closed request). */
void inigmerq(void *context);
/* Names the mailbox of the request: ACCOUNT's handle, and the messages
** stored now (later ones are not walked).  A to D are ignored.  The
** request also learns here where its messages go should clsgmerq have to
** finish it: the account the running host call inserted last (dfaInsert on
** accbb) before this call, when its handle is not the mailbox's -- so a
** forwarding after a handle change inserts the account under the new
** handle first, then opens its request.  A request whose call inserted
** none learns where its messages go from its first copy (copymsg). */
void inictx(void *context, struct usracc *account, int a, int b, int c, int d);
/* The next message of the mailbox.  1: it is in HEADER and TEXT; 0: ask
** again; other: no more. */
int nextmsg(void *context, void *header, char *text);
/* Validate the recipient of a copy; 1 on an open request. */
int valadr(void *context, struct usracc *account, char *recipient, int unused);
int valatt(void *context, struct usracc *account, char *recipient, int unused);
int valpri(void *context, struct usracc *account, char *recipient, int unused);
/* Copies the message of HEADER to the handle in its recipient field.
** 1: copied; 0: ask again; 2: a continued copy completed; other: failed. */
int copymsg(void *context, void *header, char *text);
/* Closes the request; every request opened is closed.  One closed by the
** module's shutdown routine before its walk ended is finished by the host:
** the messages it had not yet copied go to the handle its copies named. */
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
