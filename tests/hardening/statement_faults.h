// statement_faults.h -- fails one chosen statement of the host's database
// connection, as an interrupt or a statement error inside SQLite would: the
// Nth statement run from arming (every statement counts, BEGIN and COMMIT
// too) answers SQLITE_INTERRUPT before it gives its first row or finishes.
#pragma once

struct sqlite3;

namespace hardening {

// Arms the fault on DB (the host's open connection).
void fail_nth_statement(sqlite3* db, int n);
// Arms the fault on DB for the first statement run from now whose SQL text
// is SQL.
void fail_statement(sqlite3* db, const char* sql);
// Disarms it; answers whether it struck since it was armed.
bool clear_statement_fault(sqlite3* db);

}  // namespace hardening
