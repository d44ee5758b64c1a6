/*
** day_based_class.cpp -- whether the current user's accounting class is
** charged in subscription days.  The class is found by the account's class
** name; a name the host does not know falls back to the channel's class
** record.
*/
#include "module/shell/vidirero.h"

int day_based_class(void) {
  char class_name[CLASS_NAME_SIZE + 1];
  stzcpy(class_name, usaptr->class_name, sizeof class_name);
  struct clsrec *found = fndcls(class_name);
  if (found == nullptr) {
    found = usrptr->class_ptr;
  }
  return found != nullptr && (found->flags & CLASS_DAY_BASED) != 0;
}
