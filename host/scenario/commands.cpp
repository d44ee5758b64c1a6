// commands.cpp -- looking commands up in the groups, and the helpers the
// parsers share (see commands.h).
#include "host/scenario/commands.h"

#include "host/setup/values.h"

namespace scenario {

const CommandEntry* find_command(std::string_view name) {
  for (auto group : {setup_commands(), data_commands(), session_commands(), query_commands()})
    for (const CommandEntry& command : group)
      if (command.name == name) return &command;
  return nullptr;
}

host::Status read_channel(const Word& word, const ParseContext& context, int* channel) {
  long long value = 0;
  host::Status s = read_int(word, 0, context.nterms - 1, "channel", &value);
  if (!s.ok()) return s;
  *channel = static_cast<int>(value);
  return host::Status::Ok();
}

}  // namespace scenario
