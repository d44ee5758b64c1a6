// module_shutdown_test.cpp -- the module's shutdown routine closes what its
// start-up opened: its three data files and its message file.  A scenario
// cannot see open handles, so this test loads the module into the host and
// counts them through the host's own bookkeeping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/engine/host.h"
#include "host/messages/catalogue.h"
#include "host/storage/datafiles.h"

namespace {

class SilentEvents : public host::Events {
 public:
  void out(int, std::string_view) override {}
  void inject(int, std::string_view) override {}
  void refused(int, std::string_view) override {}
  void status(int, int) override {}
  void disconnect(int) override {}
  void bye(int, std::string_view) override {}
  void console(std::string_view, std::string_view) override {}
  void exit(int) override {}
  void relog(int) override {}
  void denied(int) override {}
  void hangup(int) override {}
  void reply_read_data(int, int, std::string_view) override {}
  void reply_read_text(int, int, std::string_view) override {}
  void reply_write_body(int, int, std::string_view) override {}
  void reply_write_text(int, int, std::string_view) override {}
  void reply_reject(int) override {}
};

TEST(ModuleShutdown, ClosesDataFilesAndMessageFile) {
  std::string pattern = (std::filesystem::temp_directory_path() / "module-shutdown-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path directory = pattern;
  SilentEvents events;
  host::Settings settings;
  settings.data_dir = directory;
  settings.message_dir = VIDIRERO_MESSAGE_DIR;
  settings.durable = false;
  ASSERT_TRUE(host::open(settings, events).ok());
  ASSERT_TRUE(host::load_module(VIDIRERO_MODULE_PATH).ok());

  EXPECT_EQ(host::storage::open_module_files(), 3);
  EXPECT_EQ(host::messages::open_message_files(), 1);
  host::shutdown_module();
  EXPECT_EQ(host::storage::open_module_files(), 0);
  EXPECT_EQ(host::messages::open_message_files(), 0);

  host::close();
  std::filesystem::remove_all(directory);
}

}  // namespace
