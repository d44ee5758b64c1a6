// agent.cpp -- the answers a module gives to client requests, and the
// conversion of handle fields between the client's form and C strings.
//
// The client's string form of a field is its text followed by zero bytes to
// the end of the field; converting to a C string guarantees a terminating
// NUL inside the field.
#include "host/services/agent.h"

#include <cstring>
#include <string>

#include "host/engine/host.h"

namespace host::services {
namespace {
agentreq* in_flight = nullptr;

int answered() {
  if (in_flight != nullptr) in_flight->answered = true;
  return 1;
}

std::string take_output() {
  std::string text(prfbuf);
  clrprf();
  return text;
}
}  // namespace

void set_current_request(agentreq* request) { in_flight = request; }

}  // namespace host::services

using host::services::answered;

char* cnvs2d(struct agentreq* request) {
  static char empty[] = "";
  return request != nullptr ? request->name.data() : empty;
}

int rsp2read(int code, int length, const void* data, int) {
  std::string bytes(static_cast<const char*>(data), length > 0 ? length : 0);
  host::events().reply_read_data(usrnum, code, bytes);
  return answered();
}

int r2rprf(int code) {
  host::events().reply_read_text(usrnum, code, host::services::take_output());
  return answered();
}

int rsp2write(int code, int length, const void* body, int) {
  std::string bytes(static_cast<const char*>(body), length > 0 ? length : 0);
  host::events().reply_write_body(usrnum, code, bytes);
  return answered();
}

int r2wprf(int code) {
  host::events().reply_write_text(usrnum, code, host::services::take_output());
  return answered();
}

int rejectreq(void) {
  host::events().reply_reject(usrnum);
  return answered();
}

void b2ccvt(char* field, int size) {
  if (size > 0) field[size - 1] = '\0';
}

void c2bcvt(char* field, int size) {
  size_t n = strnlen(field, size);
  std::memset(field + n, 0, size - n);
}
