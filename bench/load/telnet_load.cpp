// telnet_load.cpp -- the load generator for the live board: many telnet
// callers on loopback, each running the handle-change dialogue in a loop
// (dialogue_client.h), and the figures: lines answered per second and the
// 50th and 99th percentile of the time from a line sent to its answer.
//
//   vidirero-telnet-load --port P [--sessions 256] [--seconds 20]
//                        [--password pw] [--first 0] [--mode change|browse]
//
// Caller n logs on as L<n>r0 (seeded by bench/live_board.sh) and changes
// his handle to L<n>r1, L<n>r2 ...  Connects to 127.0.0.1 only.  One thread
// polls every socket; the run ends after --seconds, or earlier when a caller
// waits more than 30 s for an answer (reported as a stall, exit status 1).
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/load/dialogue_client.h"
#include "bench/load/number_argument.h"
#include "bench/load/percentile.h"
#include "bench/load/telnet_socket.h"

namespace {

using load::Clock;
using load::connect_loopback;
using load::DialogueClient;
using load::percentile;
using load::without_telnet_commands;

// The defaults are what a run gets when a flag is left out. Port 0 means not given, and
// parse_options() refuses it.
struct Options {
  int port = 0;
  int sessions = 256;
  double seconds = 20;
  std::string password = "pw";
  int first = 0;
  load::Mode mode = load::Mode::change;
};

// Takes the arguments as name and value pairs. A name given twice keeps the later value, and an
// unknown name or a value that cannot be read gives false, with OPTIONS perhaps partly changed by
// then.
bool parse_options(int argc, char** argv, Options* options) {
  using load::read_number;
  // Stops before a last name that has no value; the argc test at the end refuses that case. With
  // "--port 23 --seconds" argc is 4, so only i = 1 is read, and 4 % 2 is 0.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    const char* value = argv[i + 1];
    bool read = true;
    if (name == "--port") read = read_number(value, &options->port);
    else if (name == "--sessions") read = read_number(value, &options->sessions);
    else if (name == "--seconds") read = read_number(value, &options->seconds);
    else if (name == "--password") options->password = value;
    else if (name == "--first") read = read_number(value, &options->first);
    else if (name == "--mode" && std::string(value) == "change") options->mode = load::Mode::change;
    else if (name == "--mode" && std::string(value) == "browse") options->mode = load::Mode::browse;
    else return false;
    if (!read) return false;
  }
  return argc % 2 == 1 && options->port > 0 && options->sessions > 0 && options->sessions <= 256 &&
         options->seconds > 0;
}

// One connection and its dialogue. waiting_since is the start of the present wait: the connect at
// first, then the loop turn in which the last line was sent.
struct Caller {
  int fd = -1;
  std::unique_ptr<DialogueClient> dialogue;
  Clock::time_point waiting_since{};
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, &options)) {
    std::fprintf(
        stderr,
        "usage: %s --port P [--sessions N<=256] [--seconds S] [--password PW] [--first N] [--mode change|browse]\n",
        argv[0]);
    return 2;
  }
  std::vector<Caller> callers(static_cast<size_t>(options.sessions));
  // Every caller is connected before the clock starts, so the time spent connecting does not lower
  // the reported rate.
  for (int n = 0; n < options.sessions; ++n) {
    Caller& caller = callers[static_cast<size_t>(n)];
    caller.fd = connect_loopback(options.port);
    if (caller.fd < 0) {
      std::fprintf(stderr, "cannot connect caller %d to 127.0.0.1:%d: %s\n", n, options.port, std::strerror(errno));
      return 2;
    }
    // The caller's number is offset by --first, so two runs can use separate accounts: --first 256
    // with 256 sessions takes numbers 256 to 511.
    caller.dialogue = std::make_unique<DialogueClient>(options.first + n, options.password, options.mode);
    caller.waiting_since = Clock::now();
  }

  std::vector<double> latencies_us;
  // Room for 1048576 samples up front, so the vector does not grow and copy itself in the measured
  // loop before that many.
  latencies_us.reserve(1 << 20);
  std::vector<pollfd> polls(callers.size());
  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
  bool stalled = false;
  char buffer[65536];
  while (Clock::now() < end && !stalled) {
    // Filled again on each turn in the order of callers, so polls[i] belongs to callers[i] and no
    // revents are left from the turn before.
    for (size_t i = 0; i < callers.size(); ++i) polls[i] = {callers[i].fd, POLLIN, 0};
    // The 100 ms limit lets the loop look at the end time and at the stall limit even when no
    // socket is ready. After EINTR the revents are still 0, so the turn goes on as one without
    // input.
    if (::poll(polls.data(), polls.size(), 100) < 0 && errno != EINTR) break;
    // One reading serves as the arrival time for every caller in this turn, so work done for
    // earlier callers is not counted as later arrival for the rest.
    Clock::time_point now = Clock::now();
    for (size_t i = 0; i < callers.size(); ++i) {
      Caller& caller = callers[i];
      // poll reports POLLHUP and POLLERR without being asked. Reading on them too brings out the
      // end of the connection here instead of after a 30 s wait.
      if ((polls[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        ssize_t got = ::read(caller.fd, buffer, sizeof buffer);
        if (got <= 0) {
          std::fprintf(stderr, "caller %zu: the board closed the connection (awaiting \"%s\")\n", i,
                       std::string(caller.dialogue->awaited()).c_str());
          stalled = true;
          break;
        }
        if (caller.dialogue->received(without_telnet_commands(buffer, static_cast<size_t>(got)), now))
          latencies_us.push_back(std::chrono::duration<double, std::micro>(caller.dialogue->last_latency()).count());
      }
      // Asked on every turn, input or not; an empty line means there is nothing to send yet.
      std::string line = caller.dialogue->next_line();
      if (!line.empty()) {
        // Stamped before the write, so the answer cannot arrive earlier than the recorded sending
        // time.
        caller.dialogue->sent(Clock::now());
        // Moves only when a line is sent, so text that arrives without leading to a next line does
        // not put off the 30 s limit.
        caller.waiting_since = now;
        // The socket does not block, so a write may take only part of the line. The rest is not
        // kept for later, and the run ends.
        if (::write(caller.fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
          std::fprintf(stderr, "caller %zu: short write\n", i);
          stalled = true;
          break;
        }
      } else if (now - caller.waiting_since > std::chrono::seconds(30)) {
        std::fprintf(stderr, "caller %zu: no answer in 30 s (awaiting \"%s\")\n", i,
                     std::string(caller.dialogue->awaited()).c_str());
        stalled = true;
        break;
      }
    }
  }
  // Measured rather than taken from --seconds, since a stall ends the run early and the last turn
  // can pass the end time.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  for (Caller& caller : callers) ::close(caller.fd);

  long long rounds = 0;
  for (const Caller& caller : callers) rounds += caller.dialogue->rounds_done();
  // percentile() needs ascending order, and back() is the maximum only once sorted.
  std::sort(latencies_us.begin(), latencies_us.end());
  std::printf("mode %s  sessions %d  seconds %.1f  lines answered %zu  rounds %lld\n",
              options.mode == load::Mode::change ? "change" : "browse", options.sessions, elapsed, latencies_us.size(),
              rounds);
  // The rank is cut down to a whole index: with 200 samples p99 is index 197 (0.99 * 199 = 197.01)
  // and p50 is index 99.
  std::printf("lines answered per second %.0f  latency p50 %.0f us  p99 %.0f us  max %.0f us\n",
              static_cast<double>(latencies_us.size()) / elapsed, percentile(latencies_us, 0.50),
              percentile(latencies_us, 0.99), latencies_us.empty() ? 0.0 : latencies_us.back());
  return stalled ? 1 : 0;
}
