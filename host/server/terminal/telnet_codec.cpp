// telnet_codec.cpp -- telnet negotiation and line editing (see telnet_codec.h).
#include "host/server/terminal/telnet_codec.h"

#include <algorithm>

namespace host::server {
namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251;
constexpr unsigned char SB = 250, SE = 240, EC = 247, EL = 248;
constexpr unsigned char OPT_ECHO = 1, OPT_SGA = 3, OPT_NAWS = 31;
constexpr size_t kMaxSubnegotiation = 64;

// Whether C continues a UTF-8 sequence (10xxxxxx) rather than starting one.
bool continues_utf8(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
// The bytes of the UTF-8 sequence that C leads (1 for any other byte).
size_t sequence_bytes(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}
constexpr char kEraseLine = 0x15;  // Ctrl-U
constexpr char kEraseWord = 0x17;  // Ctrl-W

std::string command(unsigned char verb, unsigned char option) {
  return std::string{static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(option)};
}

}  // namespace

std::string TelnetCodec::greeting() { return command(WILL, OPT_ECHO) + command(WILL, OPT_SGA) + command(DO, OPT_NAWS); }

std::string TelnetCodec::window_size(unsigned columns, unsigned rows) {
  std::string naws = {static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(OPT_NAWS)};
  for (const unsigned value : {columns, rows}) {
    for (const unsigned byte : {(value >> 8) & 0xFF, value & 0xFF}) {
      naws += static_cast<char>(byte);
      if (byte == IAC) naws += static_cast<char>(IAC);
    }
  }
  naws += static_cast<char>(IAC);
  naws += static_cast<char>(SE);
  return naws;
}

namespace {
// TEXT with CR LF line ends, and each byte 255 doubled when DOUBLE_IAC.
std::string terminal_form(std::string_view text, bool double_iac) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  char previous = '\0';
  for (char c : text) {
    if (c == '\n' && previous != '\r') out += '\r';
    out += c;
    if (double_iac && static_cast<unsigned char>(c) == IAC) out += c;
    previous = c;
  }
  return out;
}
}  // namespace

std::string TelnetCodec::to_network(std::string_view text) { return terminal_form(text, true); }

std::string TelnetCodec::with_crlf(std::string_view text) { return terminal_form(text, false); }

void TelnetCodec::feed(std::string_view bytes, std::string* reply, std::vector<std::string>* lines) {
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::cr:
        state_ = State::data;
        if (c == '\n' || c == '\0') break;  // CR LF or CR NUL: the line already ended
        [[fallthrough]];
      case State::data:
        if (c == IAC) {
          state_ = State::iac;
        } else {
          typed(ch, reply, lines);
        }
        break;
      case State::iac:
        state_ = State::data;
        if (c == IAC) {
          typed(ch, reply, lines);
        } else if (c == DO || c == DONT || c == WILL || c == WONT) {
          verb_ = c;
          state_ = State::option;
        } else if (c == SB) {
          sub_.clear();
          state_ = State::sub;
        } else if (c == EC) {
          typed('\b', reply, lines);
        } else if (c == EL) {
          typed(kEraseLine, reply, lines);
        }
        break;
      case State::option:
        negotiate(verb_, c, reply);
        state_ = State::data;
        break;
      case State::sub:
        if (c == IAC) {
          state_ = State::sub_iac;
        } else if (sub_.size() < kMaxSubnegotiation) {
          sub_ += ch;
        }
        break;
      case State::sub_iac:
        if (c == SE) {
          end_sub();
          state_ = State::data;
        } else {
          if (sub_.size() < kMaxSubnegotiation) sub_ += ch;  // IAC IAC inside: a 255 byte
          state_ = State::sub;
        }
        break;
    }
  }
}

// An escape sequence (a cursor or function key) is dropped whole: ESC [
// with parameters up to its final byte, ESC O and one byte, ESC and one byte.
bool TelnetCodec::in_escape(unsigned char c) {
  switch (escape_) {
    case Escape::none:
      if (c != 0x1b) return false;
      escape_ = Escape::started;
      return true;
    case Escape::started: escape_ = c == '[' ? Escape::csi : c == 'O' ? Escape::ss3 : Escape::none; return true;
    case Escape::csi:
      if (c >= 0x40 && c <= 0x7e) escape_ = Escape::none;
      return true;
    case Escape::ss3: escape_ = Escape::none; return true;
  }
  return false;
}

void TelnetCodec::typed(char ch, std::string* reply, std::vector<std::string>* lines) {
  const unsigned char c = static_cast<unsigned char>(ch);
  if (c != '\r' && c != '\n' && in_escape(c)) return;
  escape_ = Escape::none;
  if (c == '\r' || c == '\n') {
    if (c == '\r') state_ = State::cr;
    if (echo_ && board_echoes_) *reply += "\r\n";
    lines->push_back(line_);
    line_.clear();
  } else if (c == '\b' || c == 0x7f) {
    erase_back_to(start_of_last_character(), reply);
  } else if (ch == kEraseLine) {
    erase_back_to(0, reply);
  } else if (ch == kEraseWord) {
    const size_t word_end = line_.find_last_not_of(' ');
    const size_t word_start = word_end == std::string::npos ? 0 : line_.find_last_of(' ', word_end);
    erase_back_to(word_start == std::string::npos ? 0 : word_start + 1, reply);
  } else if (c < 0x20 || c == IAC) {
    return;  // other control characters (and 255) never enter a line
  } else if (continues_utf8(ch)) {
    // The rest of a letter whose first byte found no room is dropped with
    // it; the room for the rest of one that did was kept.
    if (dropping_letter_) return;
    line_ += ch;
    if (echo_ && board_echoes_) *reply += ch;
  } else if (line_.size() + sequence_bytes(c) > max_line_) {
    dropping_letter_ = true;
    *reply += '\a';
  } else {
    dropping_letter_ = false;
    line_ += ch;
    if (echo_ && board_echoes_) *reply += ch;
  }
}

size_t TelnetCodec::start_of_last_character() const {
  if (line_.empty()) return 0;
  size_t at = line_.size() - 1;
  while (at > 0 && continues_utf8(line_[at])) --at;
  return at;
}

void TelnetCodec::erase_back_to(size_t length, std::string* reply) {
  if (length >= line_.size()) return;
  if (echo_ && board_echoes_) {
    const size_t erased = static_cast<size_t>(std::count_if(line_.begin() + static_cast<std::ptrdiff_t>(length),
                                                            line_.end(), [](char c) { return !continues_utf8(c); }));
    *reply += std::string(erased, '\b') + std::string(erased, ' ') + std::string(erased, '\b');
  }
  line_.resize(length);
}

void TelnetCodec::negotiate(unsigned char verb, unsigned char option, std::string* reply) {
  const bool ours = option == OPT_ECHO || option == OPT_SGA;
  if (verb == DO && !ours) {
    *reply += command(WONT, option);
  } else if (verb == DONT && ours && !(option == OPT_ECHO && !board_echoes_)) {
    // The peer echoes for itself: stop echoing, or every key shows twice.
    *reply += command(WONT, option);
    if (option == OPT_ECHO) board_echoes_ = false;
  } else if (verb == WILL && option != OPT_NAWS) {
    *reply += command(DONT, option);
  }
  // DO ECHO/SGA and WILL NAWS agree with what we offered; WONT needs no
  // answer, and DONT for an option that is off has already been answered.
}

void TelnetCodec::end_sub() {
  if (sub_.size() == 5 && static_cast<unsigned char>(sub_[0]) == OPT_NAWS) {
    const auto byte = [this](size_t i) { return static_cast<unsigned char>(sub_[i]); };
    const int w = byte(1) << 8 | byte(2), h = byte(3) << 8 | byte(4);
    if (w > 0) width_ = w;
    if (h > 0) height_ = h;
  }
}

}  // namespace host::server
