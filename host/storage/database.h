// database.h -- INTERNAL. The host's one SQLite database.
//
// Every stored thing of the host lives in one database file under the data
// directory: the account file, the module's data files, keys, classes and
// the message base.  The engine wraps every host call into the module in one
// transaction (begin/commit); a call that fails is rolled back whole.  The
// journal is WAL.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/engine/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace host::storage {

// Opens (creating when missing) the database at PATH and its tables.
// DURABLE false sets synchronous=OFF.
Status open_database(const std::filesystem::path& path, bool durable);
// Finalizes every statement and closes the database.
void close_database();
bool database_open();
sqlite3* db();

// Transactions.  begin() while one is open is a programming error.
Status begin();
Status commit();
void rollback();
bool in_transaction();

// A prepared statement cached by its SQL text for the life of the database;
// null when the database is closed or SQL does not compile.  Callers reset it
// after use (Query does).
sqlite3_stmt* statement(std::string_view sql);
// The last error of the database, for messages.
std::string last_error();

}  // namespace host::storage
