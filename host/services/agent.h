// agent.h -- INTERNAL. Client requests in flight.
//
// The engine makes one agentreq for every client request and hands it to the
// module's agent handler; the answer services (rsp2read ... rejectreq) report
// the answer for the current channel and mark the request answered.
#pragma once

#include <string>

struct agentreq {
  std::string name;
  bool answered = false;
};

namespace host::services {

// Makes REQUEST the request being handled (null between requests); the
// answer services mark it answered.
void set_current_request(agentreq* request);

}  // namespace host::services
