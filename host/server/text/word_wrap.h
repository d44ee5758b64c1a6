// word_wrap.h -- INTERNAL. Text wrapped at word boundaries to the width of
// a caller's window, as a terminal line writes it piece by piece.
//
// The board's own texts, the handle changer's and mail bodies are written
// with the line breaks their authors chose; on a window narrower than a
// line a terminal would break it wherever the edge falls ("pleas|e").  The
// wrapper breaks such a line instead at the last blank that keeps it
// within the width (the blanks there give way to the break), and a word
// longer than a whole line after its last letter that fits, never inside a
// UTF-8 letter.  Nothing else is changed: lines that fit, blanks inside a
// line and at its start (indentation), the blanks a prompt ends with.
// Escape sequences and control characters take no room; CR and LF start a
// line; every other character (a TAB too) takes one column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::server {

class WordWrap {
 public:
  // WIDTH: the window's columns (below kNarrowest counts as kNarrowest).
  explicit WordWrap(int width) { set_width(width); }
  static constexpr int kNarrowest = 10;

  void set_width(int width) { width_ = width < kNarrowest ? kNarrowest : width; }
  // TEXT as it is to be written after what was written before: with an LF
  // where a line would pass the width.
  std::string wrap(std::string_view text);
  // A line has ended on the screen apart from wrap() (the echo of a line
  // the caller typed).
  void at_line_start() { column_ = 0; }

 private:
  // Appends WORD (WORD_COLUMNS wide) after BLANKS blanks to *OUT.
  void place(std::string_view word, int word_columns, int blanks, std::string* out);
  // Appends BLANKS blanks that end a line or the text, as many as fit.
  void keep_blanks(int blanks, std::string* out);

  int width_ = 80;
  int column_ = 0;  // where the next character goes on the screen's line
};

// The lines TEXT is shown in on a window WIDTH wide, each without its LF.
std::vector<std::string> wrapped_lines(std::string_view text, int width);

}  // namespace host::server
