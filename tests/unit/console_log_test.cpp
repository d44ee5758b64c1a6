// console_log_test.cpp -- the console log keeps to its size: at the limit it
// is renamed to console.log.1 (replacing an older one) and begun afresh.
#include "host/services/console_log.h"

#include <gtest/gtest.h>

#include "tests/support/temp_directory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

using host::services::append_console_log;
using host::services::rotated_console_log;

class ConsoleLog : public ::testing::Test {
 protected:
  std::filesystem::path log() const { return directory_ / "console.log"; }
  static std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  TempDirectory directory_{"console-log"};
};

TEST_F(ConsoleLog, EntriesAreTimestampedLines) {
  append_console_log(log(), "BOARD", "on line", 0);
  const std::string text = contents(log());
  EXPECT_EQ(text.size(), std::string("2026-01-01 00:00:00 BOARD: on line\n").size()) << text;
  EXPECT_NE(text.find(" BOARD: on line\n"), std::string::npos) << text;
}

TEST_F(ConsoleLog, RotatesAtTheLimitAndKeepsOneOldFile) {
  constexpr std::uintmax_t kLimit = 200;
  for (int i = 0; i < 100; ++i) append_console_log(log(), "CONNECT", "caller " + std::to_string(i), kLimit);
  // Every entry is in the log or in its one rotated copy; older ones are gone.
  EXPECT_LT(std::filesystem::file_size(log()), kLimit + 64);
  EXPECT_LT(std::filesystem::file_size(rotated_console_log(log())), kLimit + 64);
  EXPECT_NE(contents(log()).find("caller 99\n"), std::string::npos);
  EXPECT_EQ(contents(log()).find("caller 0\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(log().string() + ".2"));
}

TEST_F(ConsoleLog, NoLimitNeverRotates) {
  for (int i = 0; i < 50; ++i) append_console_log(log(), "CONNECT", "caller", 0);
  EXPECT_FALSE(std::filesystem::exists(rotated_console_log(log())));
}

}  // namespace
