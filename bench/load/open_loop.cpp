// open_loop.cpp -- the open-loop load generator for the live board: many
// telnet callers on loopback, each typing a line at a fixed pace whatever
// the board answers, optionally with logon storms, and the figures: the
// 50th, 99th and 99.9th percentile of the time from a line sent to the end
// of its answer.
//
//   vidirero-open-load --port P [--callers 256] [--seconds 60] [--warmup 3]
//                      [--gap-min 1] [--gap-max 2] [--storm 0] [--storm-every 8]
//                      [--password pw] [--random-seed 1]
//
// Caller n logs on as L<n>r0 (seeded by bench/live_board.sh), then types the
// lines of a walk through the handle changer that changes nothing (ENTER,
// "?", "Y", a free handle, "N", "X", "X", and again), one line every
// gap-min to gap-max seconds (uniformly drawn), sent when due even while
// earlier answers are outstanding: a slow board gets no respite, and its
// slowness shows in the figures instead of lowering the rate (open loop).
// With --storm N, every --storm-every seconds N callers that await nothing
// hang up, call again and log on at once (the password hashed by the board
// for each); their logons are reported apart, the lines of everyone else go
// on meanwhile (one who finds every line busy, his old one not freed yet,
// calls again).  Measuring begins --warmup seconds after every caller has
// logged on.  Connects to 127.0.0.1 only; one thread polls every socket.
// Exit status 1 when an answer does not come within 30 s or the board hangs
// up a caller.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "bench/load/number_argument.h"
#include "bench/load/percentile.h"
#include "bench/load/telnet_socket.h"

namespace {

using Clock = std::chrono::steady_clock;
using load::connect_loopback;
using load::percentile;
using load::without_telnet_commands;

constexpr std::string_view kHandlePrompt = "Handle (NEW to sign up): ";
constexpr std::string_view kMenuPrompt = "Choice: ";
constexpr auto kStall = std::chrono::seconds(30);

struct Options {
  int port = 0;
  int callers = 256;
  double seconds = 60;
  double warmup = 3;
  double gap_min = 1;
  double gap_max = 2;
  int storm = 0;
  double storm_every = 8;
  std::string password = "pw";
  unsigned random_seed = 1;
};

bool parse_options(int argc, char** argv, Options* o) {
  using load::read_number;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    bool read = true;
    if (name == "--port") read = read_number(value, &o->port);
    else if (name == "--callers") read = read_number(value, &o->callers);
    else if (name == "--seconds") read = read_number(value, &o->seconds);
    else if (name == "--warmup") read = read_number(value, &o->warmup);
    else if (name == "--gap-min") read = read_number(value, &o->gap_min);
    else if (name == "--gap-max") read = read_number(value, &o->gap_max);
    else if (name == "--storm") read = read_number(value, &o->storm);
    else if (name == "--storm-every") read = read_number(value, &o->storm_every);
    else if (name == "--password") o->password = value;
    else if (name == "--random-seed") read = read_number(value, &o->random_seed);
    else return false;
    if (!read) return false;
  }
  return argc % 2 == 1 && o->port > 0 && o->callers > 0 && o->callers <= 256 && o->seconds > 0 && o->gap_min > 0 &&
         o->gap_max >= o->gap_min && o->storm >= 0 && o->storm <= o->callers && o->storm_every > 0;
}

// What a caller waits for: TEXT ends the answer to a line sent at SENT.
enum class Kind { greeting, handle, logon, line };
struct Awaited {
  std::string text;
  Clock::time_point sent;
  Kind kind;
};

struct Step {
  std::string line;
  std::string answer;
};

struct Caller {
  int number = 0;
  int fd = -1;
  bool ready = false;           // logged on: typing the walk
  bool in_storm = false;        // logging on again in a storm
  std::deque<Awaited> awaited;  // in the order the lines were sent
  std::string pending;          // received text not matched yet
  std::vector<Step> walk;
  size_t step = 0;
  Clock::time_point next_due{};
};

std::string handle_of(int number, int round) {
  char text[32];
  std::snprintf(text, sizeof text, "L%03dr%d", number, round);
  return text;
}

std::vector<Step> walk_of(int number) {
  const std::string free_handle = handle_of(number, 1);
  return {{"ENTER", "<36>"},
          {"?", "<36>"},
          {"Y", "<42>"},
          {free_handle, "<51|" + free_handle + ">"},
          {"N", "<42>"},
          {"X", "<36>"},
          {"X", std::string(kMenuPrompt)}};
}

class Run {
 public:
  explicit Run(const Options& options) : options_(options), random_(options.random_seed) {}

  int main() {
    callers_.resize(static_cast<size_t>(options_.callers));
    for (int n = 0; n < options_.callers; ++n) {
      Caller& caller = callers_[static_cast<size_t>(n)];
      caller.number = n;
      caller.walk = walk_of(n);
      if (!call(caller)) return 2;
    }
    while (!failed_ && !finished()) turn();
    if (failed_) return 1;
    report();
    return 0;
  }

 private:
  bool call(Caller& caller) {
    caller.fd = connect_loopback(options_.port);
    if (caller.fd < 0) {
      std::fprintf(stderr, "cannot connect caller %d to 127.0.0.1:%d: %s\n", caller.number, options_.port,
                   std::strerror(errno));
      return false;
    }
    caller.ready = false;
    caller.awaited.assign(1, {std::string(kHandlePrompt), Clock::now(), Kind::greeting});
    caller.pending.clear();
    return true;
  }

  Clock::duration seconds(double s) const {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  }

  Clock::duration gap() {
    return seconds(std::uniform_real_distribution<double>(options_.gap_min, options_.gap_max)(random_));
  }

  bool measuring(Clock::time_point t) const { return started_ && t >= measure_from_; }

  bool finished() const { return started_ && Clock::now() >= measure_until_; }

  void send(Caller& caller, const std::string& line, std::string answer, Kind kind) {
    const std::string bytes = line + "\r\n";
    const Clock::time_point now = Clock::now();
    if (::write(caller.fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      std::fprintf(stderr, "caller %d: short write\n", caller.number);
      failed_ = true;
      return;
    }
    caller.awaited.push_back({std::move(answer), now, kind});
  }

  // An awaited text has arrived at NOW.
  void answered(Caller& caller, const Awaited& done, Clock::time_point now) {
    const double us = std::chrono::duration<double, std::micro>(now - done.sent).count();
    switch (done.kind) {
      case Kind::greeting: return send(caller, handle_of(caller.number, 0), "Password: ", Kind::handle);
      case Kind::handle: return send(caller, options_.password, std::string(kMenuPrompt), Kind::logon);
      case Kind::logon:
        if (caller.in_storm && measuring(done.sent)) storm_logons_us_.push_back(us);
        caller.in_storm = false;
        caller.ready = true;
        caller.step = 0;
        caller.next_due = now + gap();
        return;
      case Kind::line:
        if (measuring(done.sent)) line_us_.push_back(us);
        return;
    }
  }

  void receive(Caller& caller, Clock::time_point now) {
    char buffer[65536];
    const ssize_t got = ::read(caller.fd, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EAGAIN) return;
      // A storm caller who called again before the board had freed his old
      // line finds every line busy: he calls once more.
      if (caller.in_storm && !caller.awaited.empty() && caller.awaited.front().kind == Kind::greeting) {
        ::close(caller.fd);
        ++busy_redials_;
        if (!call(caller)) failed_ = true;
        return;
      }
      std::fprintf(stderr, "caller %d: the board closed the connection\n", caller.number);
      failed_ = true;
      return;
    }
    caller.pending += without_telnet_commands(buffer, static_cast<size_t>(got));
    while (!caller.awaited.empty()) {
      const size_t found = caller.pending.find(caller.awaited.front().text);
      if (found == std::string::npos) break;
      caller.pending.erase(0, found + caller.awaited.front().text.size());
      const Awaited done = std::move(caller.awaited.front());
      caller.awaited.pop_front();
      answered(caller, done, now);
    }
    if (caller.awaited.empty()) caller.pending.clear();
  }

  void start_measuring_when_ready(Clock::time_point now) {
    if (started_) return;
    for (const Caller& caller : callers_)
      if (!caller.ready) return;
    started_ = true;
    measure_from_ = now + seconds(options_.warmup);
    measure_until_ = measure_from_ + seconds(options_.seconds);
    next_storm_ = measure_from_ + seconds(options_.storm_every / 2);
    std::fprintf(stderr, "%d callers on line; measuring for %.0f s after %.0f s of warm-up\n", options_.callers,
                 options_.seconds, options_.warmup);
  }

  void storm(Clock::time_point now) {
    if (options_.storm == 0 || !started_ || now < next_storm_) return;
    next_storm_ += seconds(options_.storm_every);
    int taken = 0;
    for (size_t looked = 0; looked < callers_.size() && taken < options_.storm; ++looked) {
      Caller& caller = callers_[storm_cursor_];
      storm_cursor_ = (storm_cursor_ + 1) % callers_.size();
      if (!caller.ready || !caller.awaited.empty()) continue;
      ::close(caller.fd);
      caller.in_storm = true;
      if (!call(caller)) {
        failed_ = true;
        return;
      }
      ++taken;
    }
    ++storms_;
  }

  void turn() {
    Clock::time_point now = Clock::now();
    Clock::time_point wake = now + std::chrono::milliseconds(100);
    for (const Caller& caller : callers_)
      if (caller.ready) wake = std::min(wake, caller.next_due);
    if (options_.storm > 0 && started_) wake = std::min(wake, next_storm_);
    polls_.resize(callers_.size());
    for (size_t i = 0; i < callers_.size(); ++i) polls_[i] = {callers_[i].fd, POLLIN, 0};
    const auto wait = std::max(Clock::duration::zero(), wake - now);
    const timespec timeout{static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(wait).count()),
                           static_cast<long>((wait % std::chrono::seconds(1)) / std::chrono::nanoseconds(1))};
    if (::ppoll(polls_.data(), polls_.size(), &timeout, nullptr) < 0 && errno != EINTR) {
      failed_ = true;
      return;
    }
    now = Clock::now();
    for (size_t i = 0; i < callers_.size() && !failed_; ++i) {
      if ((polls_[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) receive(callers_[i], now);
    }
    now = Clock::now();
    for (Caller& caller : callers_) {
      if (failed_) return;
      if (caller.ready && now >= caller.next_due) {
        if (measuring(now))
          lateness_us_.push_back(std::chrono::duration<double, std::micro>(now - caller.next_due).count());
        const Step& step = caller.walk[caller.step];
        caller.step = (caller.step + 1) % caller.walk.size();
        caller.next_due += gap();
        send(caller, step.line, step.answer, Kind::line);
      }
      if (!caller.awaited.empty() && now - caller.awaited.front().sent > kStall) {
        std::fprintf(stderr, "caller %d: no answer in 30 s (awaiting \"%s\")\n", caller.number,
                     caller.awaited.front().text.c_str());
        failed_ = true;
      }
    }
    start_measuring_when_ready(now);
    storm(now);
  }

  void report() {
    long long outstanding = 0;
    for (const Caller& caller : callers_) outstanding += static_cast<long long>(caller.awaited.size());
    for (std::vector<double>* v : {&line_us_, &storm_logons_us_, &lateness_us_}) std::sort(v->begin(), v->end());
    const double rate = options_.callers * 2.0 / (options_.gap_min + options_.gap_max);
    std::printf("callers %d  a line every %.1f-%.1f s each (%.0f lines/s)  measured %.0f s  ", options_.callers,
                options_.gap_min, options_.gap_max, rate, options_.seconds);
    if (options_.storm > 0) {
      std::printf("storms %d (%d logons every %.0f s)\n", storms_, options_.storm, options_.storm_every);
    } else {
      std::printf("no storm\n");
    }
    std::printf("lines answered %zu  (%lld still awaited at the end)\n", line_us_.size(), outstanding);
    std::printf("line latency  p50 %.0f us  p99 %.0f us  p99.9 %.0f us  max %.0f us\n", percentile(line_us_, 0.50),
                percentile(line_us_, 0.99), percentile(line_us_, 0.999), line_us_.empty() ? 0.0 : line_us_.back());
    if (options_.storm > 0) {
      std::printf("storm logons %zu  password to menu  p50 %.0f us  p99 %.0f us  max %.0f us\n",
                  storm_logons_us_.size(), percentile(storm_logons_us_, 0.50), percentile(storm_logons_us_, 0.99),
                  storm_logons_us_.empty() ? 0.0 : storm_logons_us_.back());
    }
    std::printf("sending late (the generator itself)  p99 %.0f us\n", percentile(lateness_us_, 0.99));
    if (busy_redials_ > 0)
      std::printf("storm callers who found every line busy and called again: %lld\n", busy_redials_);
  }

  Options options_;
  std::mt19937 random_;
  std::vector<Caller> callers_;
  std::vector<pollfd> polls_;
  bool failed_ = false;
  bool started_ = false;
  Clock::time_point measure_from_{}, measure_until_{}, next_storm_{};
  size_t storm_cursor_ = 0;
  int storms_ = 0;
  long long busy_redials_ = 0;  // storm callers who found every line busy
  std::vector<double> line_us_, storm_logons_us_, lateness_us_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: %s --port P [--callers N<=256] [--seconds S] [--warmup S] [--gap-min S] [--gap-max S]\n"
                 "          [--storm N] [--storm-every S] [--password PW] [--random-seed N]\n",
                 argv[0]);
    return 2;
  }
  return Run(options).main();
}
