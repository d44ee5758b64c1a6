// board_harness.cpp -- the in-process board of the tests (see
// board_harness.h).
#include "tests/support/board_harness.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/services/passwords.h"

namespace harness {

namespace asio = host::server::asio;

// Stands in for the terminal's socket and the web server, so a test drives a board by plain calls.
// A FakeLine keeps typed and written text in strings and posts its read and write callbacks to the
// board's io_context, where they wait until a TestBoard turns that loop. run_until() turns it in
// short slices, and see() and web() wait through it, so a test types or asks first and waits
// afterwards. The destructor turns the loop itself to finish pending reads before the board goes.
void FakeLine::read(std::function<void(bool ok, std::string_view bytes)> got) {
  reading_ = std::move(got);
  deliver();
}

void FakeLine::write(const std::string& bytes, std::function<void(bool ok)> done) {
  const bool ok = !closed_ && !gone_;
  if (ok) {
    written_ += bytes;
    unread_ += bytes;
  }
  asio::post(io_, [done = std::move(done), ok] { done(ok); });
}

void FakeLine::close() {
  closed_ = true;
  deliver();
}

void FakeLine::feed(std::string bytes) {
  typed_ += bytes;
  deliver();
}

void FakeLine::hang_up() {
  gone_ = true;
  deliver();
}

void FakeLine::deliver() {
  if (!reading_) return;
  // An ended line wins over typed text: bytes fed but not yet asked for when the caller hangs up
  // are not delivered, and the read gets false with no bytes.
  const bool ended = gone_ || closed_;
  if (!ended && typed_.empty()) return;
  auto got = std::move(reading_);
  // A moved-from std::function has no promised state, so the slot is emptied by hand; the test at
  // the top relies on it to answer a read just once.
  reading_ = nullptr;
  // As a socket would: the answer comes from the loop, never from inside
  // the call that asked.
  asio::post(io_, [got = std::move(got), ended, bytes = ended ? std::string() : std::exchange(typed_, {})] {
    got(!ended, bytes);
  });
}

bool FakeLine::pass(std::string_view text) {
  const size_t at = unread_.find(text);
  if (at == std::string::npos) return false;
  unread_.erase(0, at + text.size());
  return true;
}

TestBoard::TestBoard(const std::string& seed, const std::function<void(host::server::BoardSettings&)>& settings) {
  const std::filesystem::path seed_file = directory_ / "test.seed";
  std::ofstream(seed_file) << seed;
  host::server::BoardSettings s;
  s.host.data_dir = directory_ / "data";
  s.host.message_dir = VIDIRERO_MESSAGE_DIR;
  s.host.refuse_retired = true;
  // The module's change log beside the database, not in the test's working
  // directory (the board program enters its data directory; a test does not).
  s.host.options[8] = (directory_ / "data" / "nuvchg.log").string();
  s.module_path = VIDIRERO_MODULE_PATH;
  s.seed_file = seed_file;
  s.telnet_port = 0;
  s.http_port = 0;
  s.password_cost = host::HashCost::least;
  s.password_checks = 1;
  if (settings) settings(s);
  board_ = std::make_unique<host::server::Board>(std::move(s));
  const host::Status started = board_->start([](host::server::Board&) { return host::Status::Ok(); });
  started_ = started.ok();
  EXPECT_TRUE(started_) << started.message();
  // Stays null when the start failed, so web() needs started() to be true.
  if (started_) api_ = std::make_unique<host::server::web::WebApi>(*board_);
}

TestBoard::~TestBoard() {
  // Every caller hangs up, so that no read is left waiting (and holding its
  // line) when the board goes.
  for (const auto& line : lines_) line->hang_up();
  // An io_context that ran out of work returns from poll() at once until it is restarted. The
  // first poll ends the reads while the board still exists, the second runs what shutdown() left
  // ready.
  board_->io().restart();
  board_->io().poll();
  board_->shutdown();
  board_->io().restart();
  board_->io().poll();
  api_.reset();
  board_.reset();
}

std::shared_ptr<FakeLine> TestBoard::call(const std::string& address) {
  auto line = std::make_shared<FakeLine>(board_->io(), address);
  host::server::start_terminal_line(*board_, line);
  lines_.push_back(line);
  return line;
}

bool TestBoard::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock and then between slices: one that already holds
  // returns true without turning the loop, and the rest of a slice may still run after it comes
  // true.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    board_->io().restart();
    board_->io().run_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool TestBoard::see(FakeLine& line, std::string_view text) {
  if (run_until([&] { return line.unread().find(text) != std::string::npos; })) return line.pass(text);
  ADD_FAILURE() << "never written: \"" << text << "\"; what the line got unread:\n" << line.unread();
  return false;
}

WebAnswer TestBoard::web(std::string_view method, std::string_view target, const std::string& body,
                         const std::string& cookie, const std::string& token, const std::string& address) {
  host::server::web::HttpRequest request;
  request.message.method_string(method);
  request.message.target(target);
  request.message.set(boost::beast::http::field::host, "127.0.0.1");
  if (!cookie.empty()) request.message.set(boost::beast::http::field::cookie, cookie);
  if (!token.empty()) request.message.set("X-Vidirero-Token", token);
  if (!body.empty()) {
    request.message.set(boost::beast::http::field::content_type, "application/x-www-form-urlencoded");
    request.message.body() = body;
    request.message.prepare_payload();
  }
  request.path = std::string(target.substr(0, target.find('?')));
  request.remote_address = address;
  request.local_address = "127.0.0.1";
  // Shared with the callback, which may still run after this function has given up at the time
  // limit.
  auto answer = std::make_shared<std::optional<WebAnswer>>();
  api_->handle(request, [answer](const host::server::web::HttpResponse& response) {
    WebAnswer a{response.status, response.body, ""};
    for (const auto& [name, value] : response.headers) {
      if (name != "Set-Cookie") continue;
      if (!a.cookie.empty()) a.cookie += "; ";
      // Drops the attributes: "sid=abc; Path=/" gives "sid=abc", and a second cookie is joined on
      // as "sid=abc; x=1".
      a.cookie += value.substr(0, value.find(';'));
    }
    *answer = a;
  });
  if (!run_until([&] { return answer->has_value(); })) {
    ADD_FAILURE() << method << " " << target << " never answered";
    return {};
  }
  return **answer;
}

}  // namespace harness
