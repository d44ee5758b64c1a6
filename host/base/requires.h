// requires.h -- INTERNAL. REQUIRES(condition): the host's check of a
// function's precondition, the REQUIRES of its contract.
//
// In a build with VIDIRERO_CHECK_REQUIRES (the test preset) a condition
// that does not hold prints file, line and the condition and aborts: a
// broken contract is a fault of the caller, never an error to recover
// from.  Otherwise the condition is compiled but never evaluated.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace host {

// Prints "FILE:LINE: REQUIRES failed: CONDITION" and aborts.
[[noreturn]] inline void requires_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: REQUIRES failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace host

#ifdef VIDIRERO_CHECK_REQUIRES
#define REQUIRES(condition) \
  ((condition) ? static_cast<void>(0) : ::host::requires_failed(#condition, __FILE__, __LINE__))
#else
#define REQUIRES(condition) static_cast<void>(false && (condition))
#endif
