// file_run.cpp -- the driver of one scenario file (see file_run.h).
#include "host/scenario/file_run.h"

#include <stdlib.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "host/base/requires.h"
#include "host/engine/host.h"
#include "host/scenario/script.h"
#include "host/storage/database.h"

namespace scenario {
namespace {

// Takes one scenario file from its text to an exit code. run_file reads and checks all steps,
// makes a temporary directory its working directory and hands the steps to run_steps, which runs
// each through perform, takes the recorded events and compares them with the step's expectation.
// The Runner must be finished and destroyed before the old working directory is restored and the
// temporary one removed.
void write_events(std::ostream& out, const std::vector<std::string>& events, std::string_view indent) {
  if (events.empty()) out << indent << "> none\n";
  for (const std::string& event : events) out << indent << "> " << event << "\n";
}

void report_mismatch(const std::filesystem::path& file, const Step& step, const std::vector<std::string>& events) {
  // The report is put together first and written to stderr in one piece.
  std::ostringstream out;
  out << file.string() << ":" << step.line << ": the events of `" << step.text << "` do not match\n";
  out << "  expected:\n";
  const Expectation& expected = step.expectation;
  if (expected.none) out << "    > none\n";
  for (const ExpectedEvent& event : expected.events) out << "    > " << event.text << "\n";
  if (expected.allow_more) out << "    > ...\n";
  out << "  actual:\n";
  write_events(out, events, "    ");
  std::cerr << out.str();
}

// Runs the action of STEP in its place, or holds it for `start`, then
// delivers the statuses it caused when autodrain is on.
host::Status perform(const Step& step, Runner& runner) {
  // A held step counts as successful here, because its action has not run yet.
  if (!runner.started() && step.command->held_until_start) {
    runner.hold(step.action);
    return host::Status::Ok();
  }
  host::Status s = step.action(runner);
  if (!s.ok()) return s;
  // Asked after the action, so the step that starts the host has its own statuses delivered too.
  if (runner.started() && runner.autodrain) {
    while (host::deliver_next_status()) {
    }
  }
  return host::Status::Ok();
}

ExitCode run_steps(const std::filesystem::path& file, const std::vector<Step>& steps, const RunOptions& options,
                   Runner& runner) {
  ExitCode result = kPassed;
  for (const Step& step : steps) {
    // A step without a command has nothing to run or check; its text is only echoed when printing.
    if (step.command == nullptr) {
      if (options.print) std::cout << step.text << "\n";
      continue;
    }
    const host::Status s = perform(step, runner);
    // Taken before the status is looked at, so that printing also shows what a failing step
    // produced before it failed.
    const std::vector<std::string> events = runner.recorder().take();
    if (options.print) {
      std::cout << step.text << "\n";
      // Before the host is started, a command without events prints no `> none` line.
      if (runner.started() || !events.empty()) write_events(std::cout, events, "");
    }
    if (!s.ok()) {
      // A fault in the file itself outranks an earlier mismatch: the result is kMalformed even if
      // kFailed was already noted. Either kind of failure ends the run, also when printing.
      if (runner.malformed()) {
        std::cerr << file.string() << ":" << step.line << ": " << s.message() << "\n";
        return kMalformed;
      }
      std::cerr << file.string() << ":" << step.line << ": `" << step.text << "` failed: " << s.message() << "\n";
      return kFailed;
    }
    if (!expectation_met(step.expectation, events)) {
      report_mismatch(file, step, events);
      // Kept until the end when printing goes on; later steps that match do not turn it back into
      // kPassed.
      result = kFailed;
      if (!options.print) return result;
    }
  }
  return result;
}

// A fresh directory under the system's temporary directory.
bool make_temp_dir(std::filesystem::path* dir) {
  // mkdtemp replaces the X characters in place, so the path has to be a writable string and holds
  // the real name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "vidirero-scenario-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return false;
  *dir = pattern;
  return true;
}

}  // namespace

ExitCode run_file(const std::filesystem::path& file, const RunOptions& options) {
  REQUIRES(!host::storage::database_open());
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << file.string() << ": cannot read the file\n";
    return kMalformed;
  }
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Step> steps;
  int error_line = 0;
  // Nothing has been created at this point, so a malformed file can return without any clean-up.
  const host::Status parsed = read_script(content, options.message_dir / "vidirero.mcv", &steps, &error_line);
  if (!parsed.ok()) {
    std::cerr << file.string() << ":" << error_line << ": " << parsed.message() << "\n";
    return kMalformed;
  }
  std::filesystem::path dir;
  if (!make_temp_dir(&dir)) {
    std::cerr << file.string() << ": cannot make a temporary directory\n";
    return kFailed;
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  // FILE has been read by now and is only used in messages from here on, so a relative path does
  // no harm.
  std::filesystem::current_path(dir);
  ExitCode result;
  {
    // The inner block ends the Runner's life while its directory still exists and is still the
    // working directory.
    Runner runner(options, dir);
    result = run_steps(file, steps, options, runner);
    runner.finish();
  }
  std::filesystem::current_path(previous);
  if (options.keep) {
    std::cerr << file.string() << ": kept " << dir.string() << "\n";
  } else {
    // With an error code remove_all does not throw, and a failed removal leaves the file's result
    // as it is.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  return result;
}

}  // namespace scenario
