// console.h -- INTERNAL. The sysop's console: commands typed on the
// board's standard input.
//
//   who       every channel held: the user on line, or a caller who has
//             not logged on, with his address and how long he has been there
//   kick CH   hangs up the caller on channel CH (a user on line is logged
//             off, his account written back)
//   lockouts  the accounts and addresses locked out after failed logons
//   unlock HANDLE, unlock ADDRESS  lifts at once the lock-outs (and failure
//             counts) of that account, its known callers included, or of
//             that address
//   fingerprints  the SSH host key's and the HTTPS certificate's, for callers to check
//   accounts  every stored account, its class, credits, days and whether
//             its handle was retired by a handle change
//   purge     lists the retired accounts that are not on line and, when
//             the next line is "yes", removes them; their handles stay
//             reserved (nobody can take them)
//   mail HANDLE       how many messages are held for HANDLE
//   movemail OLD NEW  moves the messages held for OLD to the account NEW
//   release HANDLE    frees a reserved handle, deleting the mail held for
//             it, once the sysop answers yes
//   shutdown  tells every caller goodbye, writes every account back and
//             stops the board; `shutdown N` warns every caller that the
//             board goes down in N minutes (again a minute before) and
//             stops it then (a fraction is allowed: 0.5 is 30 seconds)
//   help      this list
//
// Command words are taken in any case ("WHO" is "who").
// Audit entries (the module's and the board's) go to standard output with
// a timestamp, and to the console log in the data directory.  When standard
// input ends (a board started in the background) the console just stops
// reading; the board goes on.
#pragma once

namespace host::server {

class Board;

// Starts reading commands from standard input on the board's loop.
void start_console(Board& board);

}  // namespace host::server
