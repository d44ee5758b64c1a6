// module_shutdown_test.cpp -- the module's shutdown routine closes what its
// start-up opened: its three data files and its message file.  A scenario
// cannot see open handles, so this test loads the module into the host and
// counts them through the host's own bookkeeping.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/engine/host.h"
#include "host/messages/catalogue.h"
#include "host/storage/datafiles.h"
#include "tests/support/temp_directory.h"

namespace {

TEST(ModuleShutdown, ClosesDataFilesAndMessageFile) {
  const TempDirectory directory("module-shutdown");
  host::DiscardedEvents events;
  host::Settings settings;
  settings.data_dir = directory.path();
  settings.message_dir = VIDIRERO_MESSAGE_DIR;
  settings.synchronous = host::storage::Synchronous::off;
  ASSERT_TRUE(host::open(settings, events).ok());
  ASSERT_TRUE(host::load_module(VIDIRERO_MODULE_PATH).ok());

  EXPECT_EQ(host::storage::open_module_files(), 3);
  EXPECT_EQ(host::messages::open_message_files(), 1);
  host::shutdown_module();
  EXPECT_EQ(host::storage::open_module_files(), 0);
  EXPECT_EQ(host::messages::open_message_files(), 0);

  host::close();
}

}  // namespace
