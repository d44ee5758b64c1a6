// board_main.cpp -- the board program: reads the settings file and the
// command line, starts the Board, and runs it until SIGINT, SIGTERM or the
// console's shutdown, after which every account has been written back.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <iostream>
#include <utility>
#include <vector>

#include "host/base/settings.h"
#include "host/server/board/board.h"
#include "host/server/board/board_settings.h"
#include "host/server/net/interface_addresses.h"
#include "host/server/sysop/console.h"
#include "host/server/sysop/new_board.h"
#include "host/server/terminal/ssh_listener.h"
#include "host/server/terminal/telnet_listener.h"
#include "host/server/web/web_client.h"

namespace {

using host::server::BoardSettings;

// The defaults: the build's module, messages and web page, the repository's
// files.
BoardSettings default_settings() {
  // These values hold until the settings file, and after it the command line, replaces them in
  // main.
  BoardSettings settings;
  const std::filesystem::path source(VIDIRERO_SOURCE_DIR);
  settings.host.data_dir = source / "build" / "board-data";
  settings.host.message_dir = VIDIRERO_MESSAGE_DIR;
  settings.host.refuse_retired = true;
  settings.module_path = VIDIRERO_MODULE_PATH;
  settings.web_root = VIDIRERO_WEB_ROOT;
  settings.seed_file = source / "config" / "demo.seed";
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"VIDIRERO board: telnet terminals and a web page on loopback, with the handle changer loaded"};
  std::string settings_file = std::string(VIDIRERO_SOURCE_DIR) + "/config/board.conf";
  std::string data, seed, module, idle_minutes;
  // -1 stands for "not given", because 0 is a real choice that turns a listener off. The channel
  // count can use 0 for this, as its option accepts nothing below 1.
  int telnet_port = -1, http_port = -1, ssh_port = -1, https_port = -1, channel_count = 0;
  bool probe = false, new_board = false;
  app.add_option("--settings", settings_file, "settings file of `key = value` lines")->capture_default_str();
  app.add_option("--data", data, "data directory (created and seeded when empty)");
  app.add_option("--telnet", telnet_port, "telnet port (0: none)")->check(CLI::Range(0, 65535));
  app.add_option("--http", http_port, "web page port (0: none)")->check(CLI::Range(0, 65535));
  app.add_option("--ssh", ssh_port, "SSH port (0: none)")->check(CLI::Range(0, 65535));
  app.add_option("--https", https_port, "web page port over TLS (0: none)")->check(CLI::Range(0, 65535));
  app.add_option("--nterms", channel_count, "number of channels")->check(CLI::Range(1, static_cast<int>(MAX_CHANNELS)));
  app.add_option("--idle-minutes", idle_minutes, "hang up a terminal caller idle this long (0: never)");
  app.add_option("--seed", seed, "seed file applied to a new data directory");
  app.add_option("--module", module, "the module library to load");
  app.add_flag("--new-board", new_board,
               "make a board of your own in a new data directory: asks for your handle and password");
  app.add_flag("--probe", probe, "texts of the module render as probe texts <N|arg|...>");
  // On --help or a bad option this macro returns from main with CLI11's own exit code, so nothing
  // below it runs.
  CLI11_PARSE(app, argc, argv);

  BoardSettings settings = default_settings();
  // The path has a default, so it is empty when --settings was given an empty value; the board
  // then runs on the defaults and the command line alone.
  if (!settings_file.empty()) {
    settings.settings_file = std::filesystem::absolute(settings_file);
    host::Status s = host::server::read_settings_file(settings.settings_file, &settings);
    if (!s.ok()) {
      std::cerr << "vidirero-board: " << s.message() << "\n";
      // Exit status 2 marks a mistake in what the sysop gave: settings, options or the answers for
      // a new board. Status 1 marks a board that could not start or that stopped on a fault.
      return 2;
    }
  }
  // Kept as text so that empty can mean "not given" while 0 still means "never hang up". It is
  // read after the settings file and so replaces the limit set there.
  if (!idle_minutes.empty()) {
    host::Status s = host::server::read_idle_minutes(idle_minutes, &settings.idle_limit);
    if (!s.ok()) {
      std::cerr << "vidirero-board: --idle-minutes: " << s.message() << "\n";
      return 2;
    }
  }
  // The command line is applied after the settings file and therefore wins: with telnet_port =
  // 2323 in the file, --telnet 0 still turns telnet off, while leaving the option out keeps 2323.
  if (!data.empty()) settings.host.data_dir = data;
  // Resolved against the directory the program was started in. This has to happen before the data
  // directory is entered below, or a relative path would point somewhere else.
  if (!seed.empty()) settings.seed_file = std::filesystem::absolute(seed);
  if (!module.empty()) settings.module_path = std::filesystem::absolute(module);
  if (telnet_port >= 0) settings.telnet_port = telnet_port;
  if (http_port >= 0) settings.http_port = http_port;
  if (ssh_port >= 0) settings.ssh_port = ssh_port;
  if (https_port >= 0) settings.https_port = https_port;
  if (channel_count > 0) settings.host.nterms = channel_count;
  if (probe) settings.host.probe = true;
  // The board works in its data directory (Board::enter_data_dir): every
  // path absolute.  Every file the board and the module create (the
  // database with its WAL and shared-memory files, the console and change
  // logs) holds password hashes, mail or audit entries: the sysop's alone,
  // whatever the mode of the directory it is in.
  settings.host.data_dir = std::filesystem::absolute(settings.host.data_dir).lexically_normal();
  if (host::Status s = host::server::Board::enter_data_dir(settings.host.data_dir); !s.ok()) {
    std::cerr << "vidirero-board: " << s.message() << "\n";
    return 1;
  }

  if (new_board) {
    // Checked before asking: nothing is asked of a sysop who named a folder in use.
    if (host::server::Board::holds_board(settings.host.data_dir)) {
      std::cerr << "vidirero-board: " << settings.host.data_dir.string()
                << " holds a board already: --new-board makes a board in a new or empty folder\n";
      return 2;
    }
    host::set_settings(settings.host);  // the handle rules the handle is tidied under
    host::server::NewSysop sysop;
    host::Status asked = host::server::ask_new_sysop(STDIN_FILENO, std::cout, &sysop);
    if (!asked.ok()) {
      std::cerr << "vidirero-board: " << asked.message() << "\n";
      return 2;
    }
    settings.new_sysop = std::move(sysop);
  }

  // Built before the signal set, which needs its loop, and after the last change to the settings
  // it is given.
  host::server::Board board(settings);
  // Caught before the board says it is on line, so that a SIGTERM sent as
  // soon as it does is a clean stop, not the signal's default end.
  host::server::asio::signal_set signals(board.io(), SIGINT, SIGTERM);
  signals.async_wait([&board](host::server::error_code ec, int signal) {
    // An error here means the wait was cancelled, not that a signal came.
    if (ec) return;
    // The wait is started once and not renewed, so this handler runs for the first signal. A
    // second one is still caught by the set and does not kill the program while accounts are being
    // written back.
    board.audit("BOARD", std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") + ": shutting down");
    board.stop();
  });
  // The listeners start in the order telnet, SSH, web. The first failure is what start is handed,
  // and the listeners after it are not tried.
  host::Status s = board.start([](host::server::Board& on_line) {
    host::Status listening = host::server::start_telnet_listener(on_line);
    if (listening.ok()) listening = host::server::start_ssh_listener(on_line);
    return listening.ok() ? host::server::start_web_client(on_line) : listening;
  });
  if (!s.ok()) {
    std::cerr << "vidirero-board: " << s.message() << "\n";
    // A start that failed may have got part of the way, so the board is shut down here just as it
    // is after a normal run.
    board.shutdown();
    return 1;
  }
  // What follows reports the settings the board holds, not the local copy it was built from.
  const BoardSettings& running = board.settings();
  const std::vector<std::string> addresses = host::server::dialable_addresses(running.listen_address);
  if (host::server::listens_everywhere(running.listen_address))
    board.audit("BOARD", "listening on every address of this machine (listen = " + running.listen_address +
                             "): callers dial one of these");
  // Redirecting needs both ports. With http_redirects = yes but https_port = 0 this is false, so
  // the plain page is announced below and counts as clear text.
  const bool http_redirects = running.http_port != 0 && running.https_port != 0 && running.http_redirects;
  for (const std::string& address : addresses) {
    if (running.telnet_port != 0)
      board.audit("BOARD", "telnet: telnet " + address + " " + std::to_string(running.telnet_port));
    if (running.ssh_port != 0)
      board.audit("BOARD", "ssh: ssh -p " + std::to_string(running.ssh_port) + " -l HANDLE " + address);
  }
  for (const std::string& address : addresses) {
    const std::string host_part = host::server::url_host(address);
    if (running.https_port != 0) {
      const std::string page = "https://" + host_part + ":" + std::to_string(running.https_port) + "/";
      board.audit("BOARD", "web page over https: " + page);
      board.audit("BOARD", "browser terminal over https: " + page + "terminal.html");
    }
    // A port that merely redirects gets no page lines of its own; one line after the loop covers
    // it for all the addresses.
    if (running.http_port == 0 || http_redirects) continue;
    const std::string page = "http://" + host_part + ":" + std::to_string(running.http_port) + "/";
    board.audit("BOARD", "web page: " + page);
    board.audit("BOARD", "browser terminal: " + page + "terminal.html");
  }
  if (http_redirects) board.audit("BOARD", "http on port " + std::to_string(running.http_port) + " redirects to https");
  // True when pages themselves travel over plain http, which is what the warning below is about.
  const bool clear_page = running.http_port != 0 && !http_redirects;
  host::server::error_code ec;
  const bool loopback = host::server::asio::ip::make_address(running.listen_address, ec).is_loopback();
  if (!loopback && (running.telnet_port != 0 || clear_page))
    board.audit("BOARD",
                "WARNING: telnet and plain http carry passwords in the clear; turn them off "
                "(telnet_port = 0; http_port = 0 or http_redirects = yes) and use ssh and https");
  for (const std::string& identity : board.identities()) board.audit("BOARD", identity);

  // This just queues the first read; typed lines are handled once run turns the loop. Run returns
  // after a stop from a signal, the console or a fault, and shutdown comes after it so that no
  // handler is still at work on the loop.
  host::server::start_console(board);
  board.run();
  board.shutdown();
  return board.stopped_on_fault() ? 1 : 0;
}
