// change_log.h -- INTERNAL. The module's change log file, written from the
// entries the database holds for it (storage/change_log_entries.h).
//
// chglog (host_services.h) stores an entry with the running call; once the
// call has committed, the engine calls write_change_log, which appends the
// waiting entries to their file whole, each beginning on a line of its own,
// syncs the file and, the first time this run writes a file, the directory
// that names it, and then removes them from the database.  A file that
// cannot be written keeps its entries waiting: the sysop is told once, on
// the console and on standard error, and every later call (and the board's
// timer) tries again, telling him when the entries that waited are in.
#pragma once

namespace host::services {

// Appends every waiting entry to its file (see above).  Does nothing while
// a transaction is open, without a database, or when nothing can be
// waiting (no entry stored and no failure since the last append).
void write_change_log();

}  // namespace host::services
