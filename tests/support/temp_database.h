// storage_temp_database.h -- test fixture: a fresh host database in a
// temporary directory of its own for every test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/temp_directory.h"

#include <filesystem>
#include <string>

#include "host/storage/database.h"

class TempDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Status opened = host::storage::open_database(path(), host::storage::Synchronous::off);
    ASSERT_TRUE(opened.ok()) << opened.message();
  }
  void TearDown() override { host::storage::close_database(); }
  std::filesystem::path path() const { return directory_ / "host.db"; }

 private:
  TempDirectory directory_{"storage-test"};
};
