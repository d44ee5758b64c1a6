// password_checks.h -- INTERNAL. The board's password hashing, away from
// the event loop: a few worker threads that hash and verify passwords while
// the loop keeps serving everyone else.
//
// A yescrypt hash takes tens of milliseconds of CPU and a 16 MiB scratch
// area; on the loop thread every logon would stall every caller for that
// long.  Here the loop hands a job over and carries on; the job's answer
// comes back as a completion handler on the loop.  At most `workers` jobs
// hash at once (their memory is bounded by that); the others wait their
// turn in order.  The workers run at a lower scheduling priority than the
// loop, so that a logon storm takes the spare CPU, not the loop's.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "host/server/net/net.h"

namespace host::server {

class PasswordChecks {
 public:
  // Hands finished jobs back to LOOP; WORKERS (at least 1) jobs at once.
  PasswordChecks(asio::io_context& loop, int workers);
  // Drops the jobs still waiting and waits for the running ones.
  ~PasswordChecks();
  PasswordChecks(const PasswordChecks&) = delete;
  PasswordChecks& operator=(const PasswordChecks&) = delete;

  // Runs WORK on a worker thread, then THEN on the loop.  WORK touches only
  // what it was given (never the host, its storage or the board); THEN is
  // dropped when the checks stop first.
  void run(std::function<void()> work, std::function<void()> then);
  // Drops the waiting jobs, lets the running ones end and joins the
  // workers; later run() calls are dropped.  Called before the host closes.
  void stop();

  // The workers a board on this machine uses by default: one per spare
  // processor (one is the loop's), at least 1 and at most 4.
  static int default_workers();

 private:
  struct Job {
    std::function<void()> work;
    std::function<void()> then;
  };
  void work_loop();

  asio::io_context& loop_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace host::server
