// call.h -- INTERNAL. One host call into the module.
//
// run_call makes a channel current, opens a transaction, runs the call,
// frees the channels whose hang-up the call asked for (writing their
// accounts back), and commits.  A failed commit rolls the whole call back
// and is reported on the console.
#pragma once

#include <functional>

namespace host {

// Runs BODY as one host call on CHANNEL.  Returns BODY's result.
// REQUIRES: no other host call is running.
int run_call(int channel, const std::function<int()>& body);

// Writes CHANNEL's in-memory account back to the account file and frees the
// channel.  REQUIRES: a host call (transaction) is running.
void write_back_and_release(int channel);

}  // namespace host
