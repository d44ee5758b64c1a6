// classes.h -- INTERNAL. The accounting classes the host keeps in memory.
//
// Classes are stored in the database (storage::put_class) and loaded here
// when the host opens, so that fndcls and a channel's class_ptr hand out
// stable class records.  A class named DEFAULT always exists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/api/host_services.h"
#include "host/base/status.h"

namespace host::services {

// Reloads the class table from the database.  Every class record handed out
// stays where it is: a class stored again is reloaded in place, one no
// longer stored is no longer found but its record stays readable.
Status load_classes();
// The class record named NAME (case-insensitive), or null.
clsrec* find_class(std::string_view name);
// The class a user of class NAME belongs to: that class, or DEFAULT.
clsrec* class_for(std::string_view name);
// Does the class record CLASS hold KEY?
bool class_holds_key(const clsrec* cls, std::string_view key);

}  // namespace host::services
