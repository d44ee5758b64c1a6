// storage_faults_fuzzer.cpp -- host calls during which one storage
// operation fails, chosen by the input.
//
// Input: byte 0 picks the fault (which kind of file operation fails, and
// with which error), byte 1 which operation of that kind within the call,
// byte 2 which of the host calls that store something; the remaining bytes are calls separated
// by '\n', each a header byte and its text.  Header bits 0: the channel (the
// privileged or the plain user); bits 1-2: a typed line (0 or 1; a user who
// is not in the module enters it first), a client read (2) or a client write
// (3) with the text as its body; bits 3-5: the request name.  After every
// call the statuses it queued are delivered, one call each, and a user who
// was re-logged logs on again, also one call.
//
// The calls run twice, each time from the seeded state: once without a
// fault, keeping the stored state after every call and how many operations
// of each kind every call made; then again with the chosen operation of the
// chosen call failing.  Every call before it must leave the same stored
// state as the first time (the runs are reproducible), and the failing call
// must leave it as it was before the call (undone whole) or as the call left
// it without the fault (complete); anything else aborts with both texts.
//
// So that each call's operations reach the file system, the page cache is
// emptied before every call and the database is not memory-mapped.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "host/channels/channels.h"
#include "host/engine/host.h"
#include "host/storage/database.h"
#include "tests/hardening/fault_vfs.h"
#include "tests/hardening/stored_state.h"

namespace {

using hardening::Operation;

constexpr int kOperationKinds = static_cast<int>(Operation::kinds);
using OperationCounts = std::array<int, kOperationKinds>;

struct Fault {
  Operation kind;
  int code;
  const char* name;
};
constexpr Fault kFaults[] = {
    {Operation::read, SQLITE_IOERR_READ, "read: IOERR_READ"},
    {Operation::write, SQLITE_FULL, "write: FULL"},
    {Operation::write, SQLITE_IOERR_WRITE, "write: IOERR_WRITE"},
    {Operation::truncate, SQLITE_IOERR_TRUNCATE, "truncate: IOERR_TRUNCATE"},
    {Operation::sync, SQLITE_IOERR_FSYNC, "sync: IOERR_FSYNC"},
    {Operation::file_size, SQLITE_IOERR_FSTAT, "file size: IOERR_FSTAT"},
    {Operation::lock, SQLITE_IOERR_LOCK, "lock: IOERR_LOCK"},
    {Operation::lock, SQLITE_BUSY, "lock: BUSY"},
    {Operation::open, SQLITE_CANTOPEN, "open: CANTOPEN"},
};

constexpr std::string_view kNames[] = {"sau:renentry",    "sau:renwelcome", "sau:renhelp", "sau:failreason",
                                       "sau:checkchange", "sau:change",     "sau:unknown", ""};
constexpr int kStatusLimit = 1000;

// Counts the operations of a call that runs without a fault.
void no_fault() { hardening::fail_operation(Operation::open, 0, 0); }

// The lines of TEXT, each with its bytes outside printable ASCII escaped.
std::vector<std::string> printable_lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (unsigned char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c >= 0x20 && c < 0x7f && c != '\\') {
      lines.back() += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      lines.back() += escaped;
    }
  }
  return lines;
}

// Prints the lines in which NOW differs from the stored state THEN (named
// WHEN): "-" lines only in THEN, "+" lines only in NOW.
void print_difference(const char* when, const std::string& then, const std::string& now) {
  const std::vector<std::string> old_lines = printable_lines(then), new_lines = printable_lines(now);
  std::fprintf(stderr, "--- stored state now, against %s:\n", when);
  for (const std::string& line : old_lines)
    if (std::find(new_lines.begin(), new_lines.end(), line) == new_lines.end())
      std::fprintf(stderr, "-%s\n", line.c_str());
  for (const std::string& line : new_lines)
    if (std::find(old_lines.begin(), old_lines.end(), line) == old_lines.end())
      std::fprintf(stderr, "+%s\n", line.c_str());
}

// The fault of the second run: operation ORDINAL of FAULT's kind in call
// CALL.
struct ChosenFault {
  int call;
  const Fault* fault;
  int ordinal;
};

// One run of the calls.  The first run (no fault) fills the stored states
// and the operation counts; the second is checked against them.
class Run {
 public:
  std::string seeded_state;
  std::vector<std::string> state_after;  // by call
  std::vector<OperationCounts> operations;

  // Runs the calls of INPUT with FAULT (null: none) checked against
  // REFERENCE, the run without a fault.
  void calls(std::string_view input, const ChosenFault* fault, const Run* reference) {
    fault_ = fault;
    reference_ = reference;
    fuzz::start_input();
    if (sqlite3_exec(host::storage::db(), "PRAGMA mmap_size=0", nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "storage faults: cannot turn the memory map off: %s\n", host::storage::last_error().c_str());
      std::abort();
    }
    seeded_state = hardening::stored_state();
    while (!input.empty() && !checked_) {
      const size_t end = input.find('\n');
      one_record(input.substr(0, end));
      input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    no_fault();
    fuzz::finish_input();
  }

 private:
  const ChosenFault* fault_ = nullptr;
  const Run* reference_ = nullptr;
  bool checked_ = false;

  void one_record(std::string_view record) {
    if (record.empty()) return;
    const uint8_t header = static_cast<uint8_t>(record[0]);
    const std::string_view text = record.substr(1);
    const int channel = (header & 1) != 0 ? fuzz::kPlainChannel : fuzz::kPrivilegedChannel;
    const int kind = (header >> 1) & 3;
    if (!host::channel_in_use(channel)) step([channel] { fuzz::ensure_logged_on(channel); });
    if (!host::channel_in_use(channel)) return;
    if (kind <= 1) {
      host::channels::at(channel).record.flags &= ~static_cast<uint32_t>(CHANNEL_CLIENT);
      if (host::channels::at(channel).record.channel_state != CHANNEL_IN_MODULE)
        step([channel] { host::enter_module(channel); });
      step([channel, text] { host::send_line(channel, text); });
    } else {
      host::channels::at(channel).record.flags |= CHANNEL_CLIENT;
      const std::string_view name = kNames[(header >> 3) & 7];
      if (kind == 2) step([channel, name] { host::agent_read(channel, name, nullptr); });
      else step([channel, name, text] { host::agent_write(channel, name, text, nullptr); });
    }
    for (int n = 0; n < kStatusLimit && host::queued_statuses() > 0; ++n) step([] { host::deliver_next_status(); });
    fuzz::check_memory_bounded();
  }

  // Runs CALL as the next host call of the run, with the chosen fault when
  // it is this call's turn, and checks or keeps what it stored.
  void step(const std::function<void()>& call) {
    if (checked_) return;
    const int index = static_cast<int>(state_after.size());
    sqlite3_db_release_memory(host::storage::db());
    if (fault_ != nullptr && index == fault_->call) {
      hardening::fail_operation(fault_->fault->kind, fault_->ordinal, fault_->fault->code);
    } else {
      no_fault();
    }
    call();
    OperationCounts counts;
    for (int kind = 0; kind < kOperationKinds; ++kind) counts[kind] = hardening::operations_seen(Operation(kind));
    no_fault();
    operations.push_back(counts);
    state_after.push_back(hardening::stored_state());
    if (reference_ != nullptr) check(index);
  }

  void check(int index) {
    const std::string& now = state_after[index];
    const std::string& without_fault = reference_->state_after[index];
    const std::string& before = index == 0 ? reference_->seeded_state : reference_->state_after[index - 1];
    if (index < fault_->call) {
      if (now == without_fault) return;
      report("call " + std::to_string(index) + " left another stored state than in the run without a fault", index,
             before, without_fault);
    }
    checked_ = true;
    if (now == before || now == without_fault) return;
    report("call " + std::to_string(index) + ", with the fault, left the stored state neither unchanged nor complete",
           index, before, without_fault);
  }

  [[noreturn]] void report(const std::string& what, int index, const std::string& before,
                           const std::string& without_fault) {
    std::fprintf(stderr, "storage faults: %s\n", what.c_str());
    std::fprintf(stderr, "fault: %s, operation %d of call %d\n", fault_->fault->name, fault_->ordinal, fault_->call);
    print_difference("before the call", before, state_after[index]);
    print_difference("after the call without the fault", without_fault, state_after[index]);
    std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  hardening::install_fault_vfs();
  const std::string_view calls(reinterpret_cast<const char*>(data) + 3, size - 3);
  Run reference;
  reference.calls(calls, nullptr, nullptr);
  // A call that stores nothing is unchanged and complete whatever fails.
  std::vector<int> storing;
  for (size_t n = 0; n < reference.state_after.size(); ++n)
    if (reference.state_after[n] != (n == 0 ? reference.seeded_state : reference.state_after[n - 1]))
      storing.push_back(static_cast<int>(n));
  if (storing.empty()) return 0;
  const int call = storing[data[2] % storing.size()];
  std::vector<const Fault*> possible;
  for (const Fault& fault : kFaults)
    if (reference.operations[call][static_cast<int>(fault.kind)] > 0) possible.push_back(&fault);
  if (possible.empty()) return 0;
  const Fault* fault = possible[data[0] % possible.size()];
  const ChosenFault chosen{call, fault, 1 + data[1] % reference.operations[call][static_cast<int>(fault->kind)]};
  Run faulty;
  faulty.calls(calls, &chosen, &reference);
  return 0;
}
