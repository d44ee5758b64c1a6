// users.h -- INTERNAL. What the engine needs of the host's user rules.
#pragma once

namespace host::services {

// Forgets the key-test answers remembered so far.  Called when the classes
// are reloaded; writes of stored keys and classes are noticed by the key
// test itself (storage::stored_answers_version).
void forget_key_answers();

}  // namespace host::services
