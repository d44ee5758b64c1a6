/*
** dialogue.cpp -- ren_input, the terminal dialogue's dispatch on the
** channel's substate.
**
** Design notes
** ------------
** The dialogue's position lives in the channel record's substate; the host
** sets it to 0 when a user enters the module.  Substates 0, 1, 2, 4 and 5
** are the own change (entry.cpp, proposal.cpp, confirmation.cpp); 3, 6 and
** 7 are the forced change (forced_dialogue).  A result of 1 keeps the user
** in the module, 0 lets the host take him out.
**
**   0 entry --use_key--> 1 menu --"X"--> out (0)
**   0 entry --no use_key--> out (stays 0)
**   1 --"Y", offer test--> 2 propose --accepted--> 4 confirm
**   1 --"O", privileged--> 3 (forced change: 3 -> 6 -> 7 -> 1)
**   2 --"X", or cannot pay--> 1
**   4 --"X"/"N", or check refused--> 2
**   4 --"Y", pending pair no longer the one shown (77)--> 2
**   4 --cannot pay (can_pay, or check answered 0)--> 1
**   4 --"Y", done, forward_mail on--> 5 wait --"ok"--> status 241 (stays 5)
**   4 --"Y", done, forward_mail off--> status 241 (substate unchanged)
**   any other substate: result 0, nothing shown.
** Every other line leaves the substate as it is.  Every message is sent
** before ren_input returns.
*/
#include "module/frontends/dialogue.h"

int is_word(const char *word) { return margc == 1 && sameas(margv[0], word); }

int16_t ren_input(void) {
  const int32_t substate = usrptr->substate;
  switch (substate) {
    case SUBSTATE_ENTRY: return enter_module();
    case SUBSTATE_MENU: return main_menu();
    case SUBSTATE_NEW_HANDLE: return propose_handle();
    case SUBSTATE_CONFIRM_OWN: return confirm_own_change();
    case SUBSTATE_AWAIT_RELOG: return await_relog();
    case SUBSTATE_NAME_TARGET:
    case SUBSTATE_TARGET_NEW_HANDLE:
    case SUBSTATE_CONFIRM_FORCED: return forced_dialogue(substate);
    default: return 0;
  }
}
