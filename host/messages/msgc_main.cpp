// msgc_main.cpp -- the message compiler's command: msgc SOURCE OUT.
//
// Compiles a message source into a compiled message file.  Exit status 0 on
// success; 1 with one "file:line: what" line per fault on standard error
// when the source is faulty or a file cannot be read or written; 2 on a
// wrong command line.
#include <cstdio>

#include "host/messages/catalogue.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: msgc SOURCE OUT\n");
    return 2;
  }
  const host::Status s = host::messages::compile(argv[1], argv[2]);
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    return 1;
  }
  return 0;
}
