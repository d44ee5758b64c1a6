// fault_vfs.h -- a storage fault injector for the hardening tests: an
// SQLite VFS that wraps the default one and, while armed, fails every write
// with a chosen error, as a full disk or a file turned read-only would.
#pragma once

namespace hardening {

// Makes the fault injector SQLite's default VFS.  Call before the host
// opens its database; later calls do nothing.
void install_fault_vfs();
// From now on every write to a database file answers CODE (SQLITE_FULL,
// SQLITE_IOERR_WRITE, SQLITE_READONLY ...); 0 lets writes through again.
void fail_writes(int code);

}  // namespace hardening
