// users.h -- INTERNAL. What the engine needs of the host's user rules.
#pragma once

namespace host::services {

// Forgets the key-test answers remembered during a host call.  Called at
// the start of every call; givkey calls it too.
void forget_key_answers();

}  // namespace host::services
