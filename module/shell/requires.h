/*
** requires.h -- REQUIRES(condition): the module's check of a routine's
** precondition, the REQUIRES of its contract.
**
** In a build with VIDIRERO_CHECK_REQUIRES (the test preset) a condition
** that does not hold prints file, line and the condition and aborts (the
** module throws nothing).  Otherwise the condition is compiled but never
** evaluated.
*/
#ifndef VIDIRERO_REQUIRES_H
#define VIDIRERO_REQUIRES_H

#include <cstdio>
#include <cstdlib>

/* Prints "FILE:LINE: REQUIRES failed: CONDITION" and aborts. */
[[noreturn]] inline void requires_failed(const char *condition, const char *file, int line) {
  fprintf(stderr, "%s:%d: REQUIRES failed: %s\n", file, line, condition);
  abort();
}

#ifdef VIDIRERO_CHECK_REQUIRES
#define REQUIRES(condition) ((condition) ? (void)0 : requires_failed(#condition, __FILE__, __LINE__))
#else
#define REQUIRES(condition) ((void)(0 && (condition)))
#endif

#endif
