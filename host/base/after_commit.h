// after_commit.h -- INTERNAL. Work that waits for the running host call to
// commit: the console log's lines, which must not tell of a call that was
// undone.  The engine opens and closes the wait around each call
// (engine/call.h).
#pragma once

#include <functional>
#include <vector>

namespace host {

// Runs ACTION once the running host call has committed; drops it when the
// call is undone.  Outside a host call ACTION runs at once.
void after_commit(std::function<void()> action);

// For the engine: a host call begins; after_commit holds its actions.
void hold_commit_actions();
// For the engine: the call has ended; returns its actions, in order, and
// after_commit runs actions at once again.
std::vector<std::function<void()>> take_commit_actions();

}  // namespace host
