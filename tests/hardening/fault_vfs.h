// fault_vfs.h -- a storage fault injector for the hardening tests and the
// fuzz targets: an SQLite VFS that wraps the default one and, while armed,
// fails every write with a chosen error, as a full disk or a file turned
// read-only would; or fails one chosen operation of one kind.
#pragma once

namespace hardening {

// Makes the fault injector SQLite's default VFS.  Call before the host
// opens its database; later calls do nothing.
void install_fault_vfs();
// From now on every write to a database file answers CODE (SQLITE_FULL,
// SQLITE_IOERR_WRITE, SQLITE_READONLY ...); 0 lets writes through again.
void fail_writes(int code);

// The file operations that fail_operation can fail.
enum class Operation { open, read, write, truncate, sync, file_size, lock, kinds };

// Starts counting every operation afresh, and makes the ORDINAL-th
// operation of KIND from now on (1 is the next one) answer CODE instead of
// taking place; ORDINAL 0 fails none.  The fault happens once.
void fail_operation(Operation kind, int ordinal, int code);
// How many operations of KIND took place or failed since fail_operation.
int operations_seen(Operation kind);

}  // namespace hardening
