// message_files.cpp -- opening and closing message files (opnmsg, clsmsg),
// the run-time settings (configure) and the selection stack (setmbk,
// rstmbk).  See message_files.h for the selection rules.
#include "host/messages/message_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "host/messages/catalogue.h"
#include "host/messages/compiled_file.h"

namespace host::messages {
namespace {

// Holds the process-wide state of the message files: the settings, the open files and the current
// selection with its stack. configure sets the directory and overrides that opnmsg uses, so it has
// to run first. opnmsg loads a catalogue, applies the overrides, prepares the wordings and selects
// the new file; clsmsg destroys it and clears it from the selection. setmbk and rstmbk push and
// pop selections, and the lookup functions read what the open files hold. Nothing here takes a
// lock.
struct Settings {
  std::filesystem::path message_dir;
  bool probe = false;
  std::map<int, std::string> overrides;
};

Settings& settings() {
  static Settings instance;
  return instance;
}

// Owns the open files. Handles given to callers are the raw pointers, which stay valid when the
// vector grows because it is the unique_ptrs that move, not the files.
std::vector<std::unique_ptr<msgfile>>& open_files() {
  static std::vector<std::unique_ptr<msgfile>> files;
  return files;
}

// The pointers do not own their files. Null means no file is selected, and it may also stand in
// previous, where clsmsg puts it for a closed file.
struct Selection {
  msgfile* current = nullptr;
  std::vector<msgfile*> previous;  // at most kMaxSelectionDepth
};

Selection& selection() {
  static Selection instance;
  return instance;
}

// A name opnmsg may look up: a plain file name inside message_dir.
bool is_plain_file_name(std::string_view name) {
  // Without a separator or ".." the name cannot lead out of the directory it is joined to. The
  // test is broad: "a..b" is refused as well.
  return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // The four-iterator form of equal also compares the lengths, so a mere prefix does not match.
  // The casts are needed because tolower is undefined for negative values other than EOF.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The override TEXT as a value of an option of KIND; false when unfit.
bool override_value(OptionKind kind, const std::string& text, std::string* value) {
  // Writes *value only on success, which lets callers pass the option's own value and keep the
  // default when the text does not fit.
  switch (kind) {
    case OptionKind::string: *value = text; return true;
    case OptionKind::yesno:
      // The accepted spellings, in any case, are reduced to the two the catalogue holds: "On"
      // becomes yes and "0" becomes no.
      for (std::string_view word : {"yes", "y", "on", "true", "1", "no", "n", "off", "false", "0"}) {
        if (equals_ignoring_case(text, word)) {
          *value = word[0] == 'y' || word[0] == 't' || word == "on" || word == "1" ? "yes" : "no";
          return true;
        }
      }
      return false;
    case OptionKind::number: {
      long long number = 0;
      // Parses the whole text and writes the number back in plain form, so "007" is stored as 7,
      // while "7 " and "+7" are refused.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
      *value = std::to_string(number);
      return true;
    }
  }
  return false;
}

// Option NUMBER of CATALOGUE into *OPTION and TEXT as its value into *VALUE;
// an error when there is no such option or TEXT does not fit its kind.
Status fitting_value(const Catalogue& catalogue, int number, const std::string& text, const OptionEntry** option,
                     std::string* value) {
  const auto found = catalogue.options.find(number);
  // On success *option points into the catalogue and is good only as long as the catalogue is.
  if (found == catalogue.options.end())
    return Status::Error("the message file has no option " + std::to_string(number));
  *option = &found->second;
  if (!override_value(found->second.kind, text, value))
    return Status::Error("'" + text + "' does not fit option " + std::to_string(number));
  return Status::Ok();
}

// Overrides are matched by number alone and tried on each file opened. One that finds no option or
// does not fit is reported on stderr, and the remaining ones are still applied.
void apply_overrides(msgfile* file) {
  for (const auto& [number, text] : settings().overrides) {
    auto option = file->catalogue.options.find(number);
    if (option == file->catalogue.options.end()) {
      std::fprintf(stderr, "message file %s: no option %d to override\n", file->name.c_str(), number);
    } else if (!override_value(option->second.kind, text, &option->second.value)) {
      std::fprintf(stderr, "message file %s: option %d keeps its default: '%s' does not fit it\n", file->name.c_str(),
                   number, text.c_str());
    }
  }
}

}  // namespace

void configure(const std::filesystem::path& message_dir, bool probe,
               const std::map<int, std::string>& option_overrides) {
  // Replaces all the settings at once. Files already open keep the values they were given, because
  // overrides are applied in opnmsg.
  settings() = Settings{message_dir, probe, option_overrides};
}

// Loads the file just for this check; the converted value is thrown away and only the verdict
// returned.
Status check_override(const std::filesystem::path& path, int number, const std::string& text) {
  Catalogue catalogue;
  Status s = load_compiled(path, &catalogue);
  if (!s.ok()) return s;
  const OptionEntry* option = nullptr;
  std::string value;
  return fitting_value(catalogue, number, text, &option, &value);
}

Status check_option_value(const Catalogue& catalogue, int number, const std::string& text) {
  const OptionEntry* option = nullptr;
  std::string value;
  Status s = fitting_value(catalogue, number, text, &option, &value);
  // On an error option may still be null, so the status has to be tested before the kind is read.
  if (!s.ok() || option->kind != OptionKind::number) return s;
  long long n = 0;
  std::from_chars(value.data(), value.data() + value.size(), n);  // a number override_value wrote
  // Adds the range to the test of the kind: with a range of 1 to 10, "12" is a fitting number but
  // is refused here.
  if (n < option->low || n > option->high)
    return Status::Error("option " + std::to_string(number) + " (" + option->name + ") is a number from " +
                         std::to_string(option->low) + " to " + std::to_string(option->high) + ", not " + text);
  return Status::Ok();
}

// Reads the file from disk on every call and neither needs nor changes an open one.
Status option_value(std::string_view name, int number, std::string* value) {
  if (!is_plain_file_name(name)) return Status::Error("not a plain file name: " + std::string(name));
  Catalogue catalogue;
  Status s = load_compiled(settings().message_dir / name, &catalogue);
  if (!s.ok()) return s;
  const auto option = catalogue.options.find(number);
  if (option == catalogue.options.end())
    return Status::Error("the message file has no option " + std::to_string(number));
  *value = option->second.value;
  const auto override_text = settings().overrides.find(number);
  // The result can be ignored: an override that does not fit leaves the default already in *value.
  if (override_text != settings().overrides.end()) override_value(option->second.kind, override_text->second, value);
  return Status::Ok();
}

int open_message_files() { return static_cast<int>(open_files().size()); }

// The search runs in opening order, so when a file is open twice the earlier handle is returned.
msgfile* open_file_named(std::string_view name) {
  for (const auto& open : open_files()) {
    if (equals_ignoring_case(open->name, name)) return open.get();
  }
  return nullptr;
}

// Returns a copy, which outlives the file. A file that is not open and an option not yet recorded
// as handed out both give nullopt.
std::optional<std::string> string_handed_out(std::string_view file_name, std::string_view option_name) {
  const msgfile* file = open_file_named(file_name);
  if (file == nullptr) return std::nullopt;
  const auto handed = file->strings_handed_out.find(option_name);
  if (handed == file->strings_handed_out.end()) return std::nullopt;
  return handed->second;
}

std::optional<long long> number_handed_out(std::string_view file_name, std::string_view option_name) {
  const msgfile* file = open_file_named(file_name);
  if (file == nullptr) return std::nullopt;
  const auto handed = file->numbers_handed_out.find(option_name);
  if (handed == file->numbers_handed_out.end()) return std::nullopt;
  return handed->second;
}

msgfile* selected_file() { return selection().current; }

bool probe_mode() { return settings().probe; }

// Compares addresses without following the pointer, so a null or stale handle can be asked about.
bool is_open(const msgfile* file) {
  for (const auto& open : open_files()) {
    if (open.get() == file) return true;
  }
  return false;
}

}  // namespace host::messages

using namespace host::messages;

// Never returns null: a refused or unreadable file still yields an open, selected handle with an
// empty catalogue, which the caller closes with clsmsg like any other. The previous selection is
// overwritten, not pushed, so a caller that wants it back calls setmbk first.
extern "C" struct msgfile* opnmsg(const char* name) {
  auto file = std::make_unique<msgfile>();
  file->name = name ? name : "";
  if (!is_plain_file_name(file->name)) {
    std::fprintf(stderr, "message file '%s' refused: only a plain file name in the message directory\n",
                 file->name.c_str());
  } else {
    const host::Status s = load_compiled(settings().message_dir / file->name, &file->catalogue);
    if (!s.ok()) {
      std::fprintf(stderr, "message file %s not loaded, its options and texts are empty: %s\n", file->name.c_str(),
                   s.message().c_str());
    }
    // Runs after a failed load too; the catalogue is then empty and every override is reported as
    // having no option.
    apply_overrides(file.get());
    for (const auto& [number, text] : file->catalogue.texts) {
      file->wordings.try_emplace(number, text.wording, text.kinds);
    }
  }
  // Taken before the move, which leaves file empty.
  msgfile* handle = file.get();
  open_files().push_back(std::move(file));
  selection().current = handle;
  return handle;
}

extern "C" void clsmsg(struct msgfile* file) {
  auto& files = open_files();
  const auto found = std::find_if(files.begin(), files.end(),
                                  [file](const std::unique_ptr<msgfile>& open) { return open.get() == file; });
  if (found == files.end()) {
    if (file) std::fprintf(stderr, "clsmsg: not an open message file\n");
    return;
  }
  Selection& s = selection();
  if (s.current == file) s.current = nullptr;
  // Entries are set to null rather than removed, so the stack keeps its depth and each rstmbk
  // still matches its setmbk. This must come before the erase, which frees the file.
  std::replace(s.previous.begin(), s.previous.end(), file, static_cast<msgfile*>(nullptr));
  files.erase(found);
}

extern "C" void setmbk(struct msgfile* file) {
  Selection& s = selection();
  if (s.previous.size() >= kMaxSelectionDepth) {
    static bool reported = false;
    if (!reported) {
      std::fprintf(stderr, "setmbk: selections nested deeper than %zu; the oldest are forgotten\n", kMaxSelectionDepth);
      reported = true;
    }
    // Drops the oldest entry to make room, so the innermost selections still restore correctly;
    // once the stack has run empty, further rstmbk calls change nothing.
    s.previous.erase(s.previous.begin());
  }
  // Pushed even when the new handle turns out not to be open, so that the matching rstmbk pops the
  // right entry. A null file simply deselects, without a message.
  s.previous.push_back(s.current);
  s.current = is_open(file) ? file : nullptr;
  if (file && !s.current) std::fprintf(stderr, "setmbk: not an open message file\n");
}

extern "C" void rstmbk(void) {
  Selection& s = selection();
  // A surplus rstmbk keeps the current selection.
  if (s.previous.empty()) return;
  s.current = s.previous.back();
  s.previous.pop_back();
}
