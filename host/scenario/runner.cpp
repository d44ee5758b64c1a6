// runner.cpp -- opening, seeding and closing the host for one scenario file
// (see runner.h).
#include "host/scenario/runner.h"

#include <fstream>
#include <iterator>

#include "host/api/host_services.h"
#include "host/services/classes.h"
#include "host/storage/accounts.h"

namespace scenario {
namespace {

// The change log's path: option 8 of the module's message file, as the
// module will read it (overrides included), relative to the data directory.
std::filesystem::path change_log_path(const std::filesystem::path& data_dir) {
  msgfile* file = opnmsg("vidirero.mcv");
  if (file == nullptr) return {};
  const char* value = stgopt(8);
  std::filesystem::path path = value == nullptr ? "" : value;
  clsmsg(file);
  if (path.empty()) return {};
  return path.is_absolute() ? path : data_dir / path;
}

}  // namespace

Runner::Runner(const RunOptions& options, std::filesystem::path data_dir) : options_(options) {
  settings_.data_dir = std::move(data_dir);
  settings_.message_dir = options.message_dir;
  settings_.synchronous = host::storage::Synchronous::off;
}

host::Status Runner::start() {
  host::Status s = host::open(settings_, recorder_);
  if (!s.ok()) return s;
  host_open_ = true;
  host::set_date(2026, 1, 1);
  host::set_time(12, 0, 0);
  s = host::storage::put_class(host::storage::ClassInfo{"DEFAULT", false, {}});
  if (!s.ok()) return s;
  for (const Action& action : held_) {
    s = action(*this);
    if (!s.ok()) return s;
  }
  held_.clear();
  // The host loaded its class table when it opened; the seeded classes join
  // it now, before any logon hands out class_ptr.
  s = host::services::load_classes();
  if (!s.ok()) return s;
  log_path_ = change_log_path(settings_.data_dir);
  s = host::load_module(options_.module_path);
  if (!s.ok()) return s;
  started_ = true;
  return host::Status::Ok();
}

void Runner::shutdown() {
  host::shutdown_module();
  shut_down_ = true;
}

void Runner::finish() {
  if (!host_open_) return;
  if (started_ && !shut_down_) host::shutdown_module();
  host::close();
  host_open_ = false;
}

std::vector<std::string> Runner::new_log_lines() {
  std::vector<std::string> lines;
  std::error_code error;
  if (log_path_.empty() || !std::filesystem::exists(log_path_, error)) return lines;
  std::ifstream in(log_path_, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (content.size() < log_shown_) log_shown_ = 0;  // the log was replaced
  size_t pos = log_shown_;
  while (pos < content.size()) {
    size_t end = content.find('\n', pos);
    if (end == std::string::npos) end = content.size();
    lines.push_back(content.substr(pos, end - pos));
    pos = end + 1;
  }
  log_shown_ = content.size();
  return lines;
}

}  // namespace scenario
