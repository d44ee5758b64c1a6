// scenario_main.cpp -- vidirero-scenario: runs scenario files against the
// module as it ships.
//
//   vidirero-scenario [--print] [--keep] [--module PATH] [--messages DIR] FILE...
//
// Each file runs in a child process of its own, so that every file starts
// from a freshly loaded module and host whatever the one before left
// behind.  The exit status is 2 when any file is malformed, else 1 when any
// failed, else 0.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "host/scenario/file_run.h"

namespace {

using scenario::ExitCode;

ExitCode run_in_child(const std::filesystem::path& file, const scenario::RunOptions& options) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return scenario::kFailed;
  }
  if (child == 0) {
    const ExitCode code = scenario::run_file(file, options);
    std::cout.flush();
    std::cerr.flush();
    std::exit(code);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return scenario::kFailed;
  if (WIFEXITED(status) && WEXITSTATUS(status) <= scenario::kMalformed)
    return static_cast<ExitCode>(WEXITSTATUS(status));
  std::cerr << file.string() << ": the run ended abnormally ("
            << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                    : "exit " + std::to_string(WEXITSTATUS(status)))
            << ")\n";
  return scenario::kFailed;
}

int usage() {
  std::cerr << "usage: vidirero-scenario [--print] [--keep] [--module PATH] [--messages DIR] FILE...\n";
  return scenario::kMalformed;
}

}  // namespace

int main(int argc, char** argv) {
  scenario::RunOptions options;
  options.module_path = VIDIRERO_MODULE_PATH;
  options.message_dir = VIDIRERO_MESSAGE_DIR;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--print") {
      options.print = true;
    } else if (arg == "--keep") {
      options.keep = true;
    } else if ((arg == "--module" || arg == "--messages") && i + 1 < argc) {
      (arg == "--module" ? options.module_path : options.message_dir) = argv[++i];
    } else if (arg.starts_with("--")) {
      return usage();
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) return usage();
  options.module_path = std::filesystem::absolute(options.module_path);
  options.message_dir = std::filesystem::absolute(options.message_dir);
  int worst = scenario::kPassed;
  for (const auto& file : files) {
    if (options.print && files.size() > 1) std::cout << "# ==> " << file.string() << "\n";
    worst = std::max<int>(worst, run_in_child(file, options));
  }
  return worst;
}
