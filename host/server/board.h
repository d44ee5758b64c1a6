// board.h -- INTERNAL. The live board: one thread, one event loop, the
// channels' front ends (telnet terminals and web-client sessions) and the
// routing of what the engine reports to them.
//
// The Board owns the asio io_context.  Every front end that holds a channel
// registers a Session for it; the Board's Events implementation sends each
// engine event to the session of its channel.  Statuses queued during a host
// call are delivered one per turn of the loop (posted), so that a long job on
// one channel (mail forwarding) never holds the others up.
#pragma once

#include <asio.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "host/engine/events.h"
#include "host/engine/host.h"

namespace host::server {

// What a front end does with the engine's events for its channel.
class Session {
 public:
  virtual ~Session() = default;
  virtual void show(std::string_view text) = 0;   // out, inject, bye text
  virtual void hang_up() = 0;                     // disconnect, bye, freed
  virtual void relogged() = 0;                    // status 241: log on again
  virtual void exited_module() {}                 // back at the host menu
  // Client answers (web sessions only).
  virtual void answer(std::string_view kind, int code, std::string_view payload) {}
};

struct BoardSettings {
  host::Settings host;                       // data dir, nterms, options ...
  std::filesystem::path module_path;
  std::string listen_address = "127.0.0.1";
  int telnet_port = 2323;                    // 0: no telnet
  int http_port = 8080;                      // 0: no web client
  std::filesystem::path web_root;            // files of the web page
  std::filesystem::path seed_file;           // applied on first start
  size_t max_line = 256;                     // longest typed line accepted
};

class Board : public Events {
 public:
  explicit Board(BoardSettings settings);
  // Opens the host, seeds an empty data directory, loads the module,
  // starts listening.  Returns an error when any of that fails.
  Status start();
  // Runs the loop until shutdown.
  void run();
  // Writes every user's account back, shuts the module down, closes the host.
  void shutdown();

  asio::io_context& io() { return io_; }
  const BoardSettings& settings() const { return settings_; }

  // Channel ownership for front ends.  attach() returns the channel, or -1
  // when the board is full.
  int attach(std::shared_ptr<Session> session);
  void detach(int channel);
  // Call after every host call: schedules delivery of queued statuses.
  void schedule_statuses();

  // Events.
  void out(int channel, std::string_view text) override;
  void inject(int channel, std::string_view text) override;
  void refused(int channel, std::string_view text) override;
  void status(int channel, int code) override;
  void disconnect(int channel) override;
  void bye(int channel, std::string_view text) override;
  void console(std::string_view caption, std::string_view text) override;
  void exit(int channel) override;
  void relog(int channel) override;
  void denied(int channel) override;
  void hangup(int channel) override;
  void reply_read_data(int channel, int code, std::string_view bytes) override;
  void reply_read_text(int channel, int code, std::string_view text) override;
  void reply_write_body(int channel, int code, std::string_view body) override;
  void reply_write_text(int channel, int code, std::string_view text) override;
  void reply_reject(int channel) override;

 private:
  Session* session_of(int channel);

  BoardSettings settings_;
  asio::io_context io_;
  std::shared_ptr<Session> sessions_[MAX_CHANNELS];
  bool statuses_scheduled_ = false;
};

}  // namespace host::server
