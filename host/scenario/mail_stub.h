// mail_stub.h -- the scenario runner's mail library behaviour: answers held
// back and copies that fail, set by the `mailstub` commands (and by tests
// of the mail library and of load), installed as the mail library's pacing
// (host/mail/mail_pacing.h).  Linked only into the runner and the tests.
#pragma once

namespace scenario {

struct MailStub {
  int search_zeros = 0;     // nextmsg answers 0 this many times before each answer
  int copy_zeros = 0;       // copymsg answers 0 this many times, then copies and answers 2;
                            // with 0 it copies at once and answers 1
  bool copy_fails = false;  // every copymsg answers -1
};

// Makes STUB the mail library's behaviour for every request, open or opened
// later, from its next call on.  The default MailStub answers at once.
void set_mail_stub(const MailStub& stub);

}  // namespace scenario
