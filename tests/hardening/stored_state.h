// stored_state.h -- everything the host has stored, as one comparable text:
// accounts (whole records), keys and cross references, the module's data
// files and the registry, and the message base.  Two equal texts mean that
// nothing stored changed in between.
#pragma once

#include <string>

namespace hardening {

std::string stored_state();

}  // namespace hardening
