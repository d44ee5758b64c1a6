// mail_pacing.h -- INTERNAL. Where the mail library stand-in lets a pacing
// hold its answers back.
//
// The board installs none: every nextmsg and copymsg does its work at once.
// The scenario runner installs its mail stub (host/scenario/mail_stub.h),
// which makes the module wait ("not yet") and copies fail, as a slow or
// broken mail library would.  The pacing is asked at every call, so it
// applies to open requests too.  The request counts the "not yet" answers
// given (search_zeros_given since the last search, copy_zeros_given for the
// copy in progress); it is stored with the host call and undone with it.
#pragma once

namespace host::mail {

struct Request;

enum class PacingPoint {
  search,      // nextmsg is about to look for the next message
  copy_start,  // copymsg is called, before it takes up a copy
  copy,        // copymsg has a copy in progress and is about to store it
};

enum class PacingVerdict {
  go_on,    // do the work
  not_yet,  // answer 0 and count it in the request
  fail,     // copy_start only: answer -1, any copy in progress dropped
};

class MailPacing {
 public:
  virtual ~MailPacing() = default;
  // What the call at POINT on REQUEST does.
  virtual PacingVerdict at(PacingPoint point, const Request& request) = 0;
};

// Makes PACING (null: none) the one asked; it must outlive its use.
void install_pacing(MailPacing* pacing);

}  // namespace host::mail
