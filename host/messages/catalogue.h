// catalogue.h -- INTERNAL. Compiled message files: options and texts.
//
// A module's message file is written as a source (module/messages/*.msg),
// compiled by the message compiler (msgc) into a .mcv file, and opened at
// run time with opnmsg.  Options are read with stgopt/numopt/ynopt; texts are
// formatted into the output buffer with prfmsg.  Every text declares the
// kinds of its arguments; formatting checks each conversion of the wording
// against the argument actually given, so an edited wording can never read a
// wrong argument: a mismatch renders a visible marker instead.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/api/host_services.h"
#include "host/base/status.h"
#include "host/messages/catalogue_model.h"

namespace host::messages {

// Compiles SOURCE into OUT.  On failure returns an error whose message holds
// one "file:line: what" line per fault found, and writes nothing.
Status compile(const std::filesystem::path& source, const std::filesystem::path& out);

// Run-time settings: where opnmsg looks for files, probe rendering, and
// option values that take the place of the file's (as text: yes/no, a
// decimal number, or a string).  Overrides apply to files opened after the
// call; one that does not fit its option's kind is reported on stderr and
// the file's default is kept.
void configure(const std::filesystem::path& message_dir, bool probe,
               const std::map<int, std::string>& option_overrides);

// Whether TEXT can take the place of option NUMBER of the compiled file
// PATH: an error naming what is wrong when the file cannot be read, has no
// such option, or TEXT does not fit its kind.
Status check_override(const std::filesystem::path& path, int number, const std::string& text);
// Whether TEXT is a value a sysop may give option NUMBER of CATALOGUE: as
// check_override, and a number option's value within the option's range.
// Returns an error naming the option and what it takes.
Status check_option_value(const Catalogue& catalogue, int number, const std::string& text);

// The value of option NUMBER of the message file NAME in the configured
// message directory, as opnmsg would hand it out (the overrides applied):
// into *VALUE, or an error when the file cannot be read or has no such
// option.  Opens no message file: the selection is left as it is.
Status option_value(std::string_view name, int number, std::string* value);

// The value numopt last handed out (clamped to the range it was asked for)
// for the option named OPTION_NAME of the open message file FILE_NAME: the
// value its module runs on, which an edit of the file changes only at the
// next start.  None when the file is not open or the option was not read.
std::optional<long long> number_handed_out(std::string_view file_name, std::string_view option_name);
// The same for the text stgopt last handed out.
std::optional<std::string> string_handed_out(std::string_view file_name, std::string_view option_name);

// Renders text MSGNUM of the open message file FILE_NAME with ARGS into
// OUT, as render() does for the selected file; the selection is left as
// it is.  False when the file is not open or has no such text.
bool render_from(std::string_view file_name, int msgnum, const msgarg* args, int count, std::string* out);

// Renders text MSGNUM of the selected message file with ARGS into OUT: its
// wording filled by format_wording, or in probe mode its probe text.
// False when no file is selected or it has no such text (OUT then holds a
// marker naming the number).  REQUIRES: OUT is not null.
bool render(int msgnum, const msgarg* args, int count, std::string* out);

// Formats WORDING, whose arguments are declared as KINDS (a string of
// 's', 'd', 'u'; other characters are ignored), with ARGS.  A conversion
// takes the argument at its place when the declared kind and the argument's
// own kind both fit it (%s: 's'; %d/%i: 'd', or a 'u' up to INT_MAX; %u:
// 'u' or 'd', not negative).  Unsupported conversions, mismatches and
// missing arguments render as a marker such as "<?%d?>"; extra arguments are
// ignored; a null text renders as empty.
std::string format_wording(std::string_view wording, std::string_view kinds, const msgarg* args, int count);

// The probe text of MSGNUM: "<N|arg|arg>\n".
std::string probe_text(int msgnum, const msgarg* args, int count);

// The declared argument kinds of every text in the compiled file PATH, by
// number, as the catalogue lists them: letters separated by blanks ("s d"),
// or "-" for none.
Status read_declared_kinds(const std::filesystem::path& path, std::map<int, std::string>* kinds);

// Files opened with opnmsg and not closed.
int open_message_files();

}  // namespace host::messages
