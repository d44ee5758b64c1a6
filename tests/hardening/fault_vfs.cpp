// fault_vfs.cpp -- the fault-injecting VFS: every call is passed to the
// default VFS and its file methods, except writes while a fault is armed
// and the one operation chosen to fail.
#include "tests/hardening/fault_vfs.h"

#include <sqlite3.h>

#include <cstring>

namespace hardening {
namespace {

// Gives SQLite a wrapper file for each one it opens, whose methods check for a fault and then
// forward to the real file stored behind it. Two independent faults exist: armed_code refuses
// writes and truncations until it is cleared, while injected() counts operations by kind and fails
// the one chosen. This state is global, so an ordinal runs across all files opened through this
// VFS, not per file. install_fault_vfs must come before the database is opened, because a
// connection keeps the VFS it was opened with.
int armed_code = 0;
// One counter per kind; the last enumerator, kinds, is not an operation but the array size.
int seen[static_cast<int>(Operation::kinds)] = {};
Operation chosen_kind = Operation::open;
// 0 matches nothing, since a count is at least 1 once it is compared.
int chosen_ordinal = 0;
int chosen_code = 0;

// Counts an operation of KIND; the code it must answer instead of taking
// place, or 0.
int injected(Operation kind) {
  // The increment comes first, so ordinals start at 1. After fail_operation(Operation::write, 3,
  // SQLITE_FULL), writes 1 and 2 pass, the third gets SQLITE_FULL, and the fourth passes because 4
  // no longer equals 3.
  const int count = ++seen[static_cast<int>(kind)];
  return kind == chosen_kind && count == chosen_ordinal ? chosen_code : 0;
}
sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs fault_vfs_object;

// A file of ours: our methods first, the real file right after it.
struct FaultFile {
  // Must stay the first member: SQLite knows the file only as a sqlite3_file*, and the casts here
  // rely on both addresses being equal.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file)->real; }

// Closes only the real file. The memory of both belongs to SQLite, so nothing is freed here.
int close_file(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int read_file(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  if (int code = injected(Operation::read)) return code;
  return real_of(f)->pMethods->xRead(real_of(f), b, n, o);
}
int write_file(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  // Checked before injected(), so a write refused by the standing fault is not counted and does
  // not use up an ordinal.
  if (armed_code != 0) return armed_code;
  if (int code = injected(Operation::write)) return code;
  return real_of(f)->pMethods->xWrite(real_of(f), b, n, o);
}
int truncate_file(sqlite3_file* f, sqlite3_int64 size) {
  if (armed_code != 0) return armed_code;
  if (int code = injected(Operation::truncate)) return code;
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int sync_file(sqlite3_file* f, int flags) {
  // armed_code is not consulted: syncs still reach the real file while writes are refused.
  if (int code = injected(Operation::sync)) return code;
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int file_size(sqlite3_file* f, sqlite3_int64* size) {
  if (int code = injected(Operation::file_size)) return code;
  return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
int lock_file(sqlite3_file* f, int level) {
  // Each request counts whatever its level, so going from SHARED to RESERVED takes two ordinals.
  if (int code = injected(Operation::lock)) return code;
  return real_of(f)->pMethods->xLock(real_of(f), level);
}
int unlock_file(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int check_lock(sqlite3_file* f, int* out) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out); }
int file_control(sqlite3_file* f, int op, void* arg) { return real_of(f)->pMethods->xFileControl(real_of(f), op, arg); }
int sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int device_traits(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
// SQLite stores into the mapped memory directly, so changes to the WAL index pass through neither
// fault.
int shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, out);
}
int shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int shm_unmap(sqlite3_file* f, int remove) { return real_of(f)->pMethods->xShmUnmap(real_of(f), remove); }
// Pages that SQLite reads through a mapping obtained here bypass read_file and are not counted as
// reads.
int fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
  return real_of(f)->pMethods->xFetch(real_of(f), o, n, out);
}
int unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return real_of(f)->pMethods->xUnfetch(real_of(f), o, p); }

// Filled by position, so the order must be that of sqlite3_io_methods. Version 3 tells SQLite that
// the shared-memory methods and the fetch pair are present.
const sqlite3_io_methods kMethods = {
    3,         close_file,  read_file,  write_file,   truncate_file, sync_file,     file_size,
    lock_file, unlock_file, check_lock, file_control, sector_size,   device_traits, shm_map,
    shm_lock,  shm_barrier, shm_unmap,  fetch,        unfetch,
};

int open_file(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* ours = reinterpret_cast<FaultFile*>(file);
  if (int code = injected(Operation::open)) {
    // SQLite would otherwise call xClose after the failed open, and close_file would follow a real
    // pointer that was not set.
    ours->base.pMethods = nullptr;
    return code;
  }
  // The address just past our struct, inside the same block; szOsFile reserves the room for it.
  ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
  // The real VFS is passed to its own method, not ours, because it may read its own fields through
  // that argument.
  int rc = real_vfs->xOpen(real_vfs, name, ours->real, flags, out_flags);
  // SQLite calls xClose only when pMethods is set, and the real file's own
  // methods only exist once it opened.
  ours->base.pMethods = ours->real->pMethods != nullptr ? &kMethods : nullptr;
  return rc;
}

int delete_file(sqlite3_vfs*, const char* name, int sync) { return real_vfs->xDelete(real_vfs, name, sync); }
int access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return real_vfs->xAccess(real_vfs, name, flags, out);
}
int full_name(sqlite3_vfs*, const char* name, int n, char* out) {
  return real_vfs->xFullPathname(real_vfs, name, n, out);
}
void* dl_open(sqlite3_vfs*, const char* name) { return real_vfs->xDlOpen(real_vfs, name); }
void dl_error(sqlite3_vfs*, int n, char* out) { real_vfs->xDlError(real_vfs, n, out); }
void (*dl_sym(sqlite3_vfs*, void* h, const char* s))(void) { return real_vfs->xDlSym(real_vfs, h, s); }
void dl_close(sqlite3_vfs*, void* h) { real_vfs->xDlClose(real_vfs, h); }
int randomness(sqlite3_vfs*, int n, char* out) { return real_vfs->xRandomness(real_vfs, n, out); }
int sleep_for(sqlite3_vfs*, int us) { return real_vfs->xSleep(real_vfs, us); }
int current_time(sqlite3_vfs*, double* out) { return real_vfs->xCurrentTime(real_vfs, out); }
int last_error(sqlite3_vfs*, int n, char* out) { return real_vfs->xGetLastError(real_vfs, n, out); }
int current_time64(sqlite3_vfs*, sqlite3_int64* out) { return real_vfs->xCurrentTimeInt64(real_vfs, out); }

}  // namespace

void install_fault_vfs() {
  // real_vfs doubles as the installed flag. Without this check a second call would find our own
  // VFS as the default and forward to itself without end.
  if (real_vfs != nullptr) return;
  real_vfs = sqlite3_vfs_find(nullptr);
  std::memset(&fault_vfs_object, 0, sizeof fault_vfs_object);
  fault_vfs_object.iVersion = 2;
  // SQLite allocates one block of this size per file. If FaultFile takes 16 bytes and the real VFS
  // asks for 120, the block is 136.
  fault_vfs_object.szOsFile = static_cast<int>(sizeof(FaultFile)) + real_vfs->szOsFile;
  fault_vfs_object.mxPathname = real_vfs->mxPathname;
  fault_vfs_object.zName = "hardening-faults";
  fault_vfs_object.xOpen = open_file;
  fault_vfs_object.xDelete = delete_file;
  fault_vfs_object.xAccess = access;
  fault_vfs_object.xFullPathname = full_name;
  fault_vfs_object.xDlOpen = dl_open;
  fault_vfs_object.xDlError = dl_error;
  fault_vfs_object.xDlSym = dl_sym;
  fault_vfs_object.xDlClose = dl_close;
  fault_vfs_object.xRandomness = randomness;
  fault_vfs_object.xSleep = sleep_for;
  fault_vfs_object.xCurrentTime = current_time;
  fault_vfs_object.xGetLastError = last_error;
  fault_vfs_object.xCurrentTimeInt64 = current_time64;
  // The 1 makes it the default. SQLite keeps the pointer, so the object has to outlive every
  // connection; hence a global.
  sqlite3_vfs_register(&fault_vfs_object, 1);
}

void fail_writes(int code) { armed_code = code; }

void fail_operation(Operation kind, int ordinal, int code) {
  // Counts of all kinds restart, not just KIND's, and a fault still waiting to happen is replaced.
  // armed_code stays as it was.
  for (int& count : seen) count = 0;
  chosen_kind = kind;
  chosen_ordinal = ordinal;
  chosen_code = code;
}

// Includes an operation that injected() failed, but not writes or truncations refused by
// armed_code.
int operations_seen(Operation kind) { return seen[static_cast<int>(kind)]; }

}  // namespace hardening
