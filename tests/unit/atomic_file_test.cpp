// atomic_file_test.cpp -- a file written atomically is the new bytes whole,
// with the mode asked for, and nothing but them even over a longer file or
// a temporary file a crash left; a write that cannot be made leaves what
// was there and no temporary file.  (That the file and its name are synced
// is shown by the power cut of board_refusals.py.)
#include "host/base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_directory.h"

namespace {

using host::copy_file_atomically;
using host::write_file_atomically;

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void put(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(AtomicFile, NewAndReplacedFilesHoldExactlyTheBytesWithTheModeAskedFor) {
  TempDirectory dir("atomic-file");
  const auto file = dir / "options.conf";
  const auto temporary = dir / "options.conf.tmp";
  struct Case {
    const char* what;
    std::string before, leftover, bytes;
    mode_t mode;
  };
  const Case cases[] = {
      {"new file", "", "", "1 = a\n", 0600},
      {"longer file replaced", "a much longer old text\n", "", "2 = b\n", 0640},
      {"longer temporary left by a crash", "old\n", "half of an earlier write, longer\n", "3 = c\n", 0600},
      {"emptied", "old\n", "", "", 0600},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(file);
    if (!c.before.empty()) put(file, c.before);
    if (!c.leftover.empty()) {
      put(temporary, c.leftover);
      std::filesystem::permissions(temporary, std::filesystem::perms::owner_read);
    }
    const host::Status s = write_file_atomically(file, c.bytes, c.mode);
    EXPECT_TRUE(s.ok()) << c.what << ": " << s.message();
    EXPECT_EQ(contents(file), c.bytes) << c.what;
    EXPECT_EQ(mode_of(file), c.mode) << c.what;
    EXPECT_FALSE(std::filesystem::exists(temporary)) << c.what;
  }
}

TEST(AtomicFile, AFailedWriteLeavesWhatWasThere) {
  TempDirectory dir("atomic-file");
  // A directory in the file's place cannot be renamed over: it stays, and
  // so does what it holds.
  const auto in_place = dir / "options.conf";
  std::filesystem::create_directory(in_place);
  put(in_place / "kept", "kept\n");
  host::Status s = write_file_atomically(in_place, "new\n");
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find(in_place.string()), std::string::npos) << s.message();
  EXPECT_EQ(contents(in_place / "kept"), "kept\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "options.conf.tmp"));

  // A directory that is not there: nothing is made.
  s = write_file_atomically(dir / "missing" / "file", "new\n");
  EXPECT_FALSE(s.ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

  // A copy of a file that cannot be read names it and leaves the target.
  const auto target = dir / "vidirero.mcv";
  put(target, "the sysop's copy\n");
  s = copy_file_atomically(dir / "no such file", target);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("no such file"), std::string::npos) << s.message();
  EXPECT_EQ(contents(target), "the sysop's copy\n");
}

TEST(AtomicFile, ACopyIsTheSourceWhole) {
  TempDirectory dir("atomic-file");
  std::string bytes(100'000, '\0');
  for (size_t n = 0; n < bytes.size(); ++n) bytes[n] = static_cast<char>(n * 7);
  put(dir / "built", bytes);
  put(dir / "copy", "older and different");
  ASSERT_TRUE(copy_file_atomically(dir / "built", dir / "copy").ok());
  EXPECT_EQ(contents(dir / "copy"), bytes);
  EXPECT_EQ(mode_of(dir / "copy"), 0600u);
}

}  // namespace
