// telnet_codec.h -- INTERNAL. The byte level of a telnet terminal (RFC 854):
// option negotiation, line ends and line editing.
//
// The board offers WILL ECHO (it echoes what is typed, so a password can go
// unechoed) and WILL SUPPRESS-GO-AHEAD, and asks DO NAWS to learn the window
// size.  Other options are refused.  Typed bytes are edited into lines:
// CR LF, CR NUL, a bare CR or a bare LF ends a line; backspace, DEL and
// telnet's EC erase the last character, Ctrl-W the last word (with the
// blanks after it), Ctrl-U and telnet's EL the whole line -- on the screen
// too, while typing is echoed; escape sequences (cursor and function keys:
// ESC [ ... final byte, ESC O x) and other control characters are dropped; a line stops
// growing at the maximum length in bytes (the terminal hears a bell), never
// inside a UTF-8 letter: a letter that does not fit is left out whole.  The
// codec does no I/O: feed() returns what to send back and the lines completed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host::server {

class TelnetCodec {
 public:
  explicit TelnetCodec(size_t max_line) : max_line_(max_line) {}

  // The negotiation the board opens a connection with.
  static std::string greeting();

  // Takes BYTES from the peer.  Appends to *REPLY what goes back (option
  // answers and the echo of typed characters) and to *LINES every line
  // completed (without its line end).
  void feed(std::string_view bytes, std::string* reply, std::vector<std::string>* lines);

  // Whether typed characters are echoed (off while a password is typed).
  void set_echo(bool on) { echo_ = on; }
  // The line typed so far (to show it again after output arrived).
  const std::string& partial_line() const { return line_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The window size COLUMNS x ROWS (each 0 to 65535) as the NAWS
  // subnegotiation feed() takes: how a transport that learns the size some
  // other way tells the codec.
  static std::string window_size(unsigned columns, unsigned rows);

  // Turns text for the terminal into NVT form: every LF becomes CR LF, a
  // data byte 255 is doubled.
  static std::string to_network(std::string_view text);
  // Text with the line ends every terminal expects (each LF not already
  // after a CR becomes CR LF) and nothing else changed: the form for a
  // transport that carries no telnet commands.
  static std::string with_crlf(std::string_view text);

 private:
  enum class State { data, cr, iac, option, sub, sub_iac };
  void typed(char c, std::string* reply, std::vector<std::string>* lines);
  // Whether C belongs to an escape sequence typed (and so is dropped).
  bool in_escape(unsigned char c);
  // Shortens the line to LENGTH bytes, rubbing out on the screen one place
  // for every character erased (a UTF-8 sequence is one character).
  void erase_back_to(size_t length, std::string* reply);
  // Where the line's last character begins: the lead byte of its last
  // UTF-8 sequence (0 for an empty line).
  size_t start_of_last_character() const;
  void negotiate(unsigned char verb, unsigned char option, std::string* reply);
  void end_sub();

  size_t max_line_;
  bool echo_ = true;          // the session wants typing echoed
  bool board_echoes_ = true;  // false once the peer refused our echo
  State state_ = State::data;
  unsigned char verb_ = 0;
  std::string line_;
  bool dropping_letter_ = false;  // the lead byte of the letter being typed found no room
  enum class Escape { none, started, csi, ss3 } escape_ = Escape::none;
  std::string sub_;
  int width_ = 80, height_ = 24;
};

}  // namespace host::server
