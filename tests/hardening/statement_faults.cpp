// statement_faults.cpp -- a statement is counted when SQLite starts to run
// it (the SQLITE_TRACE_STMT trace); the progress handler, called at every
// instruction and when a step returns, then interrupts the counted one.
#include "tests/hardening/statement_faults.h"

#include <sqlite3.h>

#include <string>

namespace hardening {
namespace {

int remaining = 0;     // statements still to let start, then fail the next one
std::string chosen;    // fail the statement with this text instead (when set)
bool pending = false;  // the statement to fail has started
bool struck = false;

int interrupt_pending(void*) {
  if (!pending) return 0;
  pending = false;
  struck = true;
  return 1;
}

int count_statement(unsigned, void*, void*, void* sql) {
  if (!chosen.empty()) {
    if (!struck && !pending && chosen == static_cast<const char*>(sql)) pending = true;
  } else if (remaining > 0 && --remaining == 0) {
    pending = true;
  }
  return 0;
}

void arm(sqlite3* db, int n, const char* sql) {
  remaining = n;
  chosen = sql != nullptr ? sql : "";
  pending = false;
  struck = false;
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, count_statement, nullptr);
  sqlite3_progress_handler(db, 1, interrupt_pending, nullptr);
}

}  // namespace

void fail_nth_statement(sqlite3* db, int n) { arm(db, n, nullptr); }

void fail_statement(sqlite3* db, const char* sql) { arm(db, 0, sql); }

bool clear_statement_fault(sqlite3* db) {
  sqlite3_trace_v2(db, 0, nullptr, nullptr);
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  const bool was_struck = struck;
  remaining = 0;
  chosen.clear();
  pending = false;
  struck = false;
  return was_struck;
}

}  // namespace hardening
