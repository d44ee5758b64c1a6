// agent.cpp -- the answers a module gives to client requests, and the
// conversion of handle fields between the client's form and C strings.
//
// The client's string form of a field is its text followed by zero bytes to
// the end of the field; converting to a C string guarantees a terminating
// NUL inside the field.
#include "host/services/agent.h"

#include <cstring>
#include <string>

#include "host/api/host_services.h"
#include "host/base/event.h"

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

// Reports the client answer ANSWER of the current request.
void report_answer(Answer answer, int code, std::string_view text) {
  report({.kind = Event::Kind::answer, .channel = usrnum, .code = code, .answer = answer, .text = text});
}
}  // namespace

void set_current_request(agentreq* request) { in_flight = request; }

}  // namespace host::services

using host::services::answered;
using host::services::report_answer;

char* cnvs2d(struct agentreq* request) {
  static char empty[] = "";
  return request != nullptr ? request->name.data() : empty;
}

int rsp2read(int code, int length, const void* data, int) {
  const std::string_view bytes(static_cast<const char*>(data), length > 0 ? static_cast<size_t>(length) : 0);
  report_answer(host::Answer::read_data, code, bytes);
  return answered();
}

int r2rprf(int code) {
  report_answer(host::Answer::read_text, code, host::services::take_output());
  return answered();
}

int rsp2write(int code, int length, const void* body, int) {
  const std::string_view bytes(static_cast<const char*>(body), length > 0 ? static_cast<size_t>(length) : 0);
  report_answer(host::Answer::write_body, code, bytes);
  return answered();
}

int r2wprf(int code) {
  report_answer(host::Answer::write_text, code, host::services::take_output());
  return answered();
}

int rejectreq(void) {
  report_answer(host::Answer::reject, 0, {});
  return answered();
}

void b2ccvt(char* field, int size) {
  if (size > 0) field[size - 1] = '\0';
}

void c2bcvt(char* field, int size) {
  const size_t whole = size > 0 ? static_cast<size_t>(size) : 0;
  const size_t n = strnlen(field, whole);
  std::memset(field + n, 0, whole - n);
}
