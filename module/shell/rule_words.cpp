/*
** rule_words.cpp -- the two words with which the messages that explain the
** handle rules (37, 45) tell the user whether digits and blanks may stand in
** a handle, as the host's isuidc decides.
*/
#include "module/shell/vidirero.h"

const char *digit_word(void) { return isuidc('1') ? "are" : "are not"; }

const char *blank_word(void) { return isuidc(' ') ? "is" : "is not"; }
