// catalogue_model.h -- INTERNAL. A message catalogue in memory: the options
// and texts of one message file, as the source parser builds it, the
// compiled-file codec writes and reads it, and the run-time services use it.
#pragma once

#include <map>
#include <string>

namespace host::messages {

enum class OptionKind { string, number, yesno };

// One option.  VALUE is held as text for every kind: the string itself, a
// decimal number, or "yes"/"no"; the run-time services read it from there.
struct OptionEntry {
  int number = 0;
  OptionKind kind = OptionKind::string;
  std::string name;
  long long low = 0;  // number options: the accepted range
  long long high = 0;
  std::string prompt;  // what the sysop's option tools ask
  std::string value;   // the default, or an override at run time
};

// One text.  KINDS holds one letter per argument, in order: 's' a text,
// 'd' a signed number, 'u' an unsigned number; empty when it takes none.
struct TextEntry {
  int number = 0;
  std::string kinds;
  std::string wording;
};

struct Catalogue {
  std::map<int, OptionEntry> options;
  std::map<int, TextEntry> texts;
};

// The letter the compiled file and the diagnostics use for KIND.
char kind_letter(OptionKind kind);

}  // namespace host::messages
