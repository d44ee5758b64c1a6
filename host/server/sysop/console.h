// console.h -- INTERNAL. The sysop's console: commands typed on the
// board's standard input.
//
// The commands (console.cpp's table, `help` lists them; their work is in
// console_*.cpp, console_command.h):
//   who, kick CH, lockouts, unlock HANDLE|ADDRESS the board's callers
//   fingerprints                                 its SSH and HTTPS keys
//   accounts, account HANDLE,                    accounts, and the sysop's
//   credits HANDLE N|+N|-N, days HANDLE N|+N|-N,  changes to one: at once
//   key HANDLE +KEY|-KEY, password HANDLE         for a user on line
//   mail HANDLE, movemail OLD NEW, purge,        handles and held mail
//   reserved, release HANDLE
//   shutdown [MINUTES|cancel], backup [DIR], help
//
// Command words are taken in any case ("WHO" is "who"); a handle with
// blanks is quoted, or, before a last value, given as it is.  A mistake is
// answered with one plain line and changes nothing; every change is an
// audit entry saying what changed.  A question (a confirmation, a password
// typed twice, unechoed on a terminal) takes the next line.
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
