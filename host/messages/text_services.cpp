// text_services.cpp -- rendering the texts of the selected message file:
// render (the host's own use and tests) and prfmsg_args (the module's),
// which appends the rendered text to the output buffer with prf.
#include <cstdio>

#include "host/messages/catalogue.h"
#include "host/messages/message_files.h"

namespace host::messages {

bool render(int msgnum, const msgarg* args, int count, std::string* out) {
  if (!args || count < 0) count = 0;
  const msgfile* file = selected_file();
  if (!file) {
    *out = "<?no message file for text " + std::to_string(msgnum) + "?>";
    return false;
  }
  const auto text = file->catalogue.texts.find(msgnum);
  if (text == file->catalogue.texts.end()) {
    *out = "<?no text " + std::to_string(msgnum) + " in " + file->name + "?>";
    return false;
  }
  *out = probe_mode() ? probe_text(msgnum, args, count)
                      : format_wording(text->second.wording, text->second.kinds, args, count);
  return true;
}

}  // namespace host::messages

extern "C" void prfmsg_args(int msgnum, const struct msgarg* args, int count) {
  std::string text;
  if (!host::messages::render(msgnum, args, count, &text)) {
    std::fprintf(stderr, "prfmsg: %s\n", text.c_str());
  }
  prf(text.c_str());
}
