// board_harness.h -- test support: the board in the test's own process, on
// no port at all, its callers on fake lines and its web API called
// directly, so that the terminal dialogue, logon and the web API fail in
// milliseconds rather than under a real telnet client or browser.
//
// A TestBoard starts a Board on a fresh data directory seeded from a text,
// with the cheapest password hashing and no listeners; its loop runs only
// inside run_until().  A FakeLine is a terminal transport that records what
// the board writes and feeds what the caller types.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/server/board/board.h"
#include "host/server/terminal/terminal_line.h"
#include "host/server/web/web_api.h"
#include "tests/support/temp_directory.h"

namespace harness {

class FakeLine : public host::server::LineTransport {
 public:
  FakeLine(host::server::asio::io_context& io, std::string address) : io_(io), address_(std::move(address)) {}

  // LineTransport: text goes out as it is given (LF line ends), with no
  // greeting; a read waits until the caller types.
  std::string_view kind() const override { return "test"; }
  std::string address() const override { return address_; }
  std::string greeting() const override { return ""; }
  std::string encode(std::string_view text) const override { return std::string(text); }
  void read(std::function<void(bool ok, std::string_view bytes)> got) override;
  void write(const std::string& bytes, std::function<void(bool ok)> done) override;
  void close() override;

  // The caller types LINE and ENTER.
  void type(std::string_view line) { feed(std::string(line) + "\r\n"); }
  // The caller sends BYTES as they are.
  void feed(std::string bytes);
  // The caller hangs up.
  void hang_up();
  // What the board has written and no see() has passed yet.
  const std::string& unread() const { return unread_; }
  // Everything the board has written to the line.
  const std::string& written() const { return written_; }
  // Whether the board has closed the line.
  bool closed() const { return closed_; }
  // Drops what has been written up to the end of the first TEXT in it;
  // false (nothing dropped) when TEXT is not there.
  bool pass(std::string_view text);

 private:
  void deliver();

  host::server::asio::io_context& io_;
  std::string address_;
  std::string typed_;    // fed, not yet read
  bool gone_ = false;    // the caller hung up
  bool closed_ = false;  // the board closed the line
  std::function<void(bool, std::string_view)> reading_;
  std::string written_, unread_;
};

// One answer of the web API: its status, body and the cookies it set.
struct WebAnswer {
  int status = 0;
  std::string body;
  std::string cookie;  // "name=value; ..." of its Set-Cookie headers, as a Cookie header sends them back
};

class TestBoard {
 public:
  // Starts a board seeded from SEED (seed-file lines); SETTINGS may change
  // the settings first.  The test fails at once when it does not start.
  explicit TestBoard(const std::string& seed, const std::function<void(host::server::BoardSettings&)>& settings = {});
  ~TestBoard();
  TestBoard(const TestBoard&) = delete;
  TestBoard& operator=(const TestBoard&) = delete;

  host::server::Board& board() { return *board_; }
  bool started() const { return started_; }

  // A caller from ADDRESS connects to a terminal line.
  std::shared_ptr<FakeLine> call(const std::string& address = "192.0.2.1");
  // Runs the board's loop until DONE holds (true) or LIMIT has passed (false).
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Runs the loop until TEXT has been written to LINE, and passes it; false
  // (with what was written in the test's failure) when it never comes.
  bool see(FakeLine& line, std::string_view text);

  // Calls the web API with METHOD TARGET and BODY (a form), sending COOKIE
  // and TOKEN when not empty, from ADDRESS; runs the loop until it answers.
  WebAnswer web(std::string_view method, std::string_view target, const std::string& body = "",
                const std::string& cookie = "", const std::string& token = "",
                const std::string& address = "192.0.2.7");

 private:
  TempDirectory directory_{"board-harness"};
  std::unique_ptr<host::server::Board> board_;
  std::unique_ptr<host::server::web::WebApi> api_;
  std::vector<std::shared_ptr<FakeLine>> lines_;  // hung up at the end
  bool started_ = false;
};

}  // namespace harness
