// telnet_signup.cpp -- new-user sign-up at the terminal: a handle under the
// host's rules (isuidc characters, tidied by makhdl, 3 to 29 characters,
// unused and not reserved), a password typed twice unechoed, stored only as a salted hash.
#include <cstring>
#include <vector>

#include "host/api/host_services.h"
#include "host/server/board.h"
#include "host/server/telnet_session.h"
#include "host/services/passwords.h"
#include "host/storage/accounts.h"

namespace host::server {
namespace {

constexpr size_t kShortestHandle = 3;
constexpr size_t kShortestPassword = 4;
constexpr size_t kLongestPassword = 100;

// The handle LINE makes under the host's rules, or an empty string with
// *WHY set.
std::string new_handle_from(const std::string& line, std::string* why) {
  for (char c : line) {
    if (isuidc(static_cast<unsigned char>(c)) == 0) {
      *why = std::string("The character '") + c + "' cannot stand in a handle.\n";
      return "";
    }
  }
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  makhdl(buffer.data());
  const std::string handle(buffer.data());
  if (handle.size() < kShortestHandle || handle.size() >= HANDLE_SIZE) {
    *why = "A handle has 3 to 29 characters.\n";
    return "";
  }
  if (storage::is_reserved(handle)) {
    *why = "That handle is reserved.\n";
    return "";
  }
  if (storage::read_account(handle).has_value()) {
    *why = "The handle " + handle + " is taken.\n";
    return "";
  }
  return handle;
}

}  // namespace

void TerminalSession::signup_handle(const std::string& line) {
  if (line.find_first_not_of(' ') == std::string::npos) return ask_handle();
  std::string why;
  const std::string handle = new_handle_from(line, &why);
  if (handle.empty()) {
    io_.write(why);
    io_.write("Choose a handle (3 to 29 characters, empty line to give up): ");
    return;
  }
  handle_ = handle;
  io_.write("Your handle will be " + handle + ".\n");
  ask_password("Choose a password: ", State::new_password);
}

void TerminalSession::signup_password(const std::string& line) {
  io_.write("\n");
  if (line.size() < kShortestPassword || line.size() > kLongestPassword) {
    io_.write("A password has 4 to 100 characters.\n");
    return ask_password("Choose a password: ", State::new_password);
  }
  password_ = line;
  ask_password("Type it again: ", State::new_again);
}

void TerminalSession::signup_again(const std::string& line) {
  io_.write("\n");
  const std::string password = password_;
  password_.clear();
  if (line != password) {
    io_.write("The two did not match.\n");
    return ask_password("Choose a password: ", State::new_password);
  }
  io_.set_echo(true);
  usracc account{};
  std::memcpy(account.handle, handle_.data(), handle_.size());
  std::memcpy(account.class_name, "DEFAULT", 7);
  host::Status s = hash_password(password, &account);
  // Taken meanwhile by another caller's sign-up or a handle change?
  if (s.ok()) s = storage::insert_account(account);
  if (!s.ok()) {
    io_.write("Your account could not be made; please try again.\n");
    board_.audit("SIGN-UP FAILED", "'" + handle_ + "': " + s.message());
    return ask_handle();
  }
  board_.audit("SIGN-UP", "new account '" + handle_ + "'");
  log_on(handle_, password);
}

}  // namespace host::server
