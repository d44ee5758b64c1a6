// password_checks.cpp -- the worker threads that hash passwords for the
// board (see password_checks.h).
#include "host/server/logon/password_checks.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace host::server {
namespace {

// Added to a worker's nice value: the loop thread wins the processor.
constexpr int kWorkerNiceness = 10;
constexpr int kMostWorkers = 4;

}  // namespace

PasswordChecks::PasswordChecks(asio::io_context& loop, int workers) : loop_(loop) {
  for (int n = 0; n < std::max(1, workers); ++n) workers_.emplace_back([this] { work_loop(); });
}

PasswordChecks::~PasswordChecks() { stop(); }

int PasswordChecks::default_workers() {
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(processors - 1, 1, kMostWorkers);
}

void PasswordChecks::run(std::function<void()> work, std::function<void()> then) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back({std::move(work), std::move(then)});
  }
  ready_.notify_one();
}

void PasswordChecks::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && workers_.empty()) return;
    stopping_ = true;
    jobs_.clear();
  }
  ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void PasswordChecks::work_loop() {
  // On Linux the nice value is a thread's own; a failure leaves the worker
  // at the loop's priority, which is still correct.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNiceness);
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job.work();
    asio::post(loop_, std::move(job.then));
  }
}

}  // namespace host::server
