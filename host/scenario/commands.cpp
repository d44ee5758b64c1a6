// commands.cpp -- looking commands up in the groups, and the helpers the
// parsers share (see commands.h).
#include "host/scenario/commands.h"

#include "host/scenario/values.h"

namespace scenario {

const CommandSpec* find_command(std::string_view name) {
  for (auto group : {setup_commands(), data_commands(), session_commands(), query_commands()})
    for (const CommandSpec& spec : group)
      if (spec.name == name) return &spec;
  return nullptr;
}

host::Status expect_arg_count(const std::vector<Word>& args, size_t low, size_t high) {
  if (args.size() >= low && args.size() <= high) return host::Status::Ok();
  std::string wanted = low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high);
  return host::Status::Error("takes " + wanted + " argument(s), not " + std::to_string(args.size()));
}

host::Status read_channel(const Word& word, const ParseContext& context, int* channel) {
  long long value = 0;
  host::Status s = read_int(word, 0, context.nterms - 1, "channel", &value);
  if (!s.ok()) return s;
  *channel = static_cast<int>(value);
  return host::Status::Ok();
}

}  // namespace scenario
