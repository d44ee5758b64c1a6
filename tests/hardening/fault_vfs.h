// fault_vfs.h -- a storage fault injector for the hardening tests: an
// SQLite VFS that wraps the default one and, while armed, fails writes with
// a chosen error, as a full disk or a file turned read-only would, or fails
// one chosen read, write or sync (the Nth from arming), as the fault loops
// do.  It offers no memory-mapped access, so every read passes through it.
#pragma once

namespace hardening {

// Makes the fault injector SQLite's default VFS.  Call before the host
// opens its database; later calls do nothing.
void install_fault_vfs();
// From now on every write to a database file answers CODE (SQLITE_FULL,
// SQLITE_IOERR_WRITE, SQLITE_READONLY ...); 0 lets writes through again.
void fail_writes(int code);

enum class FileOperation { read, write, sync };
// A single fault: the Nth OPERATION (counted from 1, on any file) from now
// answers CODE; every other call passes.  Replaces an earlier single fault.
void fail_nth(FileOperation operation, int n, int code);
// Disarms the single fault; answers whether it struck since it was armed.
bool clear_nth();

}  // namespace hardening
