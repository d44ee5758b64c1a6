// catalogue_checks.h -- what must hold for every catalogue that a compiled
// file decoded to, shared by the message-file targets.
#pragma once

#include "host/messages/catalogue_model.h"

namespace fuzz {

// Aborts unless CATALOGUE, encoded as a compiled file, decodes again to a
// catalogue that encodes to the same bytes.  Then formats every text with
// arguments of its declared kinds, which must do no harm.
void check_decoded_catalogue(const host::messages::Catalogue& catalogue);

}  // namespace fuzz
