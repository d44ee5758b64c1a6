// mail_stub.cpp -- the mail stub as the mail library's pacing.
#include "host/scenario/mail_stub.h"

#include "host/mail/mail_pacing.h"
#include "host/mail/mail_requests.h"

namespace scenario {
namespace {

using host::mail::PacingPoint;
using host::mail::PacingVerdict;

// Answers the mail library's question whether a request may go on, must wait or fails, from the
// counts in one shared MailStub. set_mail_stub replaces that stub and installs the one static
// object.
class StubPacing : public host::mail::MailPacing {
 public:
  MailStub stub;

  PacingVerdict at(PacingPoint point, const host::mail::Request& request) override {
    switch (point) {
      case PacingPoint::search:
        // With search_zeros 2, a request that has been given 0 or 1 zeros waits, and at 2 it goes
        // on.
        return request.search_zeros_given < stub.search_zeros ? PacingVerdict::not_yet : PacingVerdict::go_on;
      case PacingPoint::copy_start: return stub.copy_fails ? PacingVerdict::fail : PacingVerdict::go_on;
      case PacingPoint::copy:
        return request.copy_zeros_given < stub.copy_zeros ? PacingVerdict::not_yet : PacingVerdict::go_on;
    }
    return PacingVerdict::go_on;
  }
};

StubPacing pacing;

}  // namespace

void set_mail_stub(const MailStub& stub) {
  pacing.stub = stub;
  host::mail::install_pacing(&pacing);
}

}  // namespace scenario
