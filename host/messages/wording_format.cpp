// wording_format.cpp -- fills a message wording with its arguments, and
// makes the probe texts that tests see in place of wordings.
#include <string>

#include "host/messages/catalogue.h"
#include "host/messages/prepared_wording.h"

namespace host::messages {

std::string format_wording(std::string_view wording, std::string_view kinds, const msgarg* args, int count) {
  std::string out;
  PreparedWording(wording, kinds).append_filled(args, count, &out);
  return out;
}

std::string probe_text(int msgnum, const msgarg* args, int count) {
  std::string out = "<" + std::to_string(msgnum);
  for (int i = 0; args && i < count; ++i) {
    out += '|';
    const msgarg& arg = args[i];
    if (arg.kind == 's') {
      if (arg.text) out += arg.text;
    } else if (arg.kind == 'u') {
      out += std::to_string(static_cast<unsigned long long>(arg.number));
    } else if (arg.kind == 'd') {
      out += std::to_string(arg.number);
    } else {
      out += '?';
    }
  }
  out += ">\n";
  return out;
}

}  // namespace host::messages
