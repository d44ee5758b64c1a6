// text_services.cpp -- rendering the texts of the selected message file:
// render (the host's own use and tests), prfmsg_args (the module's), which
// appends the rendered text to the output buffer with prf, and byenow_args,
// which shows it before a hang-up.
#include <cstdio>

#include "host/base/requires.h"
#include "host/channels/channels.h"
#include "host/messages/catalogue.h"
#include "host/messages/message_files.h"

namespace host::messages {

namespace {

bool render_file(const msgfile* file, int msgnum, const msgarg* args, int count, std::string* out) {
  REQUIRES(out != nullptr);
  if (!args || count < 0) count = 0;
  if (!file) {
    *out = "<?no message file for text " + std::to_string(msgnum) + "?>";
    return false;
  }
  const auto wording = file->wordings.find(msgnum);
  if (wording == file->wordings.end()) {
    *out = "<?no text " + std::to_string(msgnum) + " in " + file->name + "?>";
    return false;
  }
  if (probe_mode()) {
    *out = probe_text(msgnum, args, count);
  } else {
    out->clear();
    wording->second.append_filled(args, count, out);
  }
  return true;
}

}  // namespace

bool render(int msgnum, const msgarg* args, int count, std::string* out) {
  return render_file(selected_file(), msgnum, args, count, out);
}

bool render_from(std::string_view file_name, int msgnum, const msgarg* args, int count, std::string* out) {
  return render_file(open_file_named(file_name), msgnum, args, count, out);
}

}  // namespace host::messages

extern "C" void byenow_args(int msgnum, const struct msgarg* args, int count) {
  std::string text;
  host::messages::render(msgnum, args, count, &text);
  host::channels::say_goodbye(text);
}

extern "C" void prfmsg_args(int msgnum, const struct msgarg* args, int count) {
  // Reused from call to call for its buffer.
  static std::string text;
  if (!host::messages::render(msgnum, args, count, &text)) {
    std::fprintf(stderr, "prfmsg: %s\n", text.c_str());
  }
  prf(text.c_str());
}
