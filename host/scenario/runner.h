// runner.h -- the state of one scenario file while it runs.
//
// A Runner owns the host for one file: the settings that setup commands
// fill, the records seeded before `start`, the event recorder, the autodrain
// switch, and what the queries need (the module's path, the change log and
// how much of it was shown).  start() opens the host in the file's own
// directory, seeds it and loads the module; finish() shuts it down.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/engine/host.h"
#include "host/mail/mailbase.h"
#include "host/scenario/commands.h"
#include "host/scenario/mail_stub.h"
#include "host/scenario/recorder.h"

namespace scenario {

struct RunOptions {
  std::filesystem::path module_path;
  std::filesystem::path message_dir;
  bool print = false;
  bool keep = false;
};

class Runner {
 public:
  // DATA_DIR: the file's own temporary directory, also the working directory.
  Runner(const RunOptions& options, std::filesystem::path data_dir);

  host::Settings& settings() { return settings_; }
  Recorder& recorder() { return recorder_; }
  const RunOptions& options() const { return options_; }
  bool started() const { return started_; }

  // Keeps ACTION until start() (a record seeded before `start`).
  void hold(Action action) { held_.push_back(std::move(action)); }

  // Opens the host with the settings, sets the default clock, applies what
  // was held in order, finds the change log's path and loads the module.
  host::Status start();
  // Shuts the module down unless the file did, and closes the host.
  void finish();
  // The file's `shutdown` command.
  void shutdown();

  bool autodrain = true;
  MailStub mail_stub;  // what the mailstub commands have set

  // An action found the file malformed at run time (a command that the
  // state reached makes meaningless); its error is then reported as such.
  void set_malformed() { malformed_ = true; }
  bool malformed() const { return malformed_; }

  // Lines appended to the change log since the last call.
  std::vector<std::string> new_log_lines();

 private:
  RunOptions options_;
  host::Settings settings_;
  Recorder recorder_;
  std::vector<Action> held_;
  bool host_open_ = false;
  bool started_ = false;
  bool shut_down_ = false;
  bool malformed_ = false;
  std::filesystem::path log_path_;
  uintmax_t log_shown_ = 0;  // bytes of the log already shown
};

}  // namespace scenario
