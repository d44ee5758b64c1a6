// message_files.h -- INTERNAL. The open message files and the selection
// that prfmsg and the option services read, shared by the files that
// implement those services.
//
// opnmsg makes the file it opens the selected one (so that the options can
// be read right after opening it); setmbk selects another and remembers the
// previous selection on a bounded stack, which rstmbk pops.  Closing a file
// removes it from the selection and the stack, so no handle outlives clsmsg.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/api/host_services.h"
#include "host/messages/catalogue_model.h"
#include "host/messages/prepared_wording.h"

struct msgfile {
  std::string name;
  host::messages::Catalogue catalogue;  // option values already overridden
  // Every text's wording, parsed when the file was opened, by number.
  std::unordered_map<int, host::messages::PreparedWording> wordings;
  // Texts handed out by stgopt: kept until clsmsg, so the pointers stay valid.
  std::list<std::string> handed_out;
  // The last value numopt handed out for each option, by the option's name:
  // what the module runs on, within the range it asked for.
  std::map<std::string, long long, std::less<>> numbers_handed_out;
  // The same for stgopt.
  std::map<std::string, std::string, std::less<>> strings_handed_out;
};

namespace host::messages {

// The deepest the setmbk stack goes; a deeper setmbk forgets the oldest entry.
inline constexpr std::size_t kMaxSelectionDepth = 32;

// The selected file, or null when none is (or it was closed).
msgfile* selected_file();

// The open file named NAME (as opnmsg was given it), or null.
msgfile* open_file_named(std::string_view name);

// Whether FILE is a handle that opnmsg returned and clsmsg has not closed.
bool is_open(const msgfile* file);

// Whether texts render as probe texts.
bool probe_mode();

}  // namespace host::messages
