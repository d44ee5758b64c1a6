// messages_fixture.h -- test fixture of the message tests: a temporary
// directory of its own for every test, removed afterwards, with helpers to
// write and compile message sources in it.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/temp_directory.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "host/messages/catalogue.h"

class MessagesTempDir : public ::testing::Test {
 protected:
  const std::filesystem::path& directory() const { return directory_.path(); }

  // Writes BYTES to NAME in the directory; returns its path.
  std::filesystem::path write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path path = directory_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Compiles SOURCE (written as test.msg) into NAME; returns the status.
  host::Status compile_source(const std::string& source, const std::string& name = "test.mcv") const {
    return host::messages::compile(write("test.msg", source), directory_ / name);
  }

 private:
  TempDirectory directory_{"messages-test"};
};
