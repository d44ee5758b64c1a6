// source_parser.h -- INTERNAL. Reads a message source (*.msg) into a
// Catalogue, collecting every fault as "file:line: what".
//
// The source format
// -----------------
// A source is a text file of lines.  '#' starts a comment that runs to the
// end of the line (outside quoted strings); blank lines are ignored.  Words
// are separated by blanks or tabs.  A quoted string is written in double
// quotes with the escapes \\ \" \n \r \t \a and \xHH (any byte but NUL).
//
// An option is a block:
//
//     option NUMBER KIND NAME
//       range   LOW HIGH          # number options only, and required there
//       prompt  "what the sysop is asked"
//       default VALUE
//     end
//
// KIND is `string`, `number` or `yesno`.  NAME is lower case letters, digits
// and '_'.  VALUE is a quoted string (or one bare word) for a string option,
// a decimal number within LOW..HIGH for a number option, `yes` or `no` for a
// yes/no option.  range, prompt and default may come in any order; prompt
// and default are required.
//
// A text is a block of quoted wording lines, joined as they stand:
//
//     text NUMBER [KIND ...]      # argument kinds in order: s, d, u; or -
//       "First line of the text.\n"
//       "Second line, with %s filled from the first argument.\n"
//     end
//
// Only the written "\n" ends a line of the text, so a long line may be split
// over several quoted strings.  The wording's conversions must match the
// declared kinds one by one: %s for s, %d or %i for d, %u for u, each with
// optional flags (- 0 + blank), width and precision; %% is a literal percent.
//
// Options and texts share one set of numbers: every number is declared once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/messages/catalogue_model.h"

namespace host::messages {

// Parses CONTENT, a source named LABEL in diagnostics, into *CATALOGUE.
// Returns one "LABEL:line: what" entry per fault, in line order; empty when
// the source is sound.  *CATALOGUE is meaningful only then.
std::vector<std::string> parse_source(std::string_view content, const std::string& label, Catalogue* catalogue);

}  // namespace host::messages
