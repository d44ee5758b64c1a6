// new_handle_records_test.cpp -- records that a change writes under a new
// handle hold nothing of the handle they were copied from: a copy from a
// long handle to a short one leaves no tail of the old handle behind the
// new one's end (the bytes of a stored record are the board's, and a former
// handle in them is somebody's former name).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "host/api/host_services.h"
#include "host/engine/host.h"
#include "host/storage/accounts.h"
#include "host/storage/datafiles.h"
#include "tests/hardening/hardening_host.h"

namespace hardening {
namespace {

constexpr std::string_view kOld = "Maximilian Longname";
constexpr std::string_view kNew = "Max";

// The handle field FIELD (HANDLE_SIZE bytes) holds kNew and zeros after it.
void expect_clean_handle(std::string_view field, const char* what) {
  ASSERT_GE(field.size(), static_cast<size_t>(HANDLE_SIZE)) << what;
  EXPECT_EQ(field.substr(0, kNew.size()), kNew) << what;
  EXPECT_EQ(field.substr(kNew.size(), HANDLE_SIZE - kNew.size()), std::string(HANDLE_SIZE - kNew.size(), '\0'))
      << what << " keeps bytes of the old handle";
}

TEST(NewHandleRecords, HoldNothingOfTheOldHandle) {
  HardeningHost board(2, {{17, "no"}});
  board.add_account(kOld, 100, {"RENAME"});
  ASSERT_TRUE(host::storage::put_record("galreg2.dat", kRegistrySize, registry_entry(kOld)).ok());
  board.log_on_in_module(0, kOld);
  for (const char* line : {"Y", "Max", "Y"}) host::send_line(0, line);

  const std::optional<usracc> account = host::storage::read_account(kNew);
  ASSERT_TRUE(account.has_value());
  expect_clean_handle(std::string_view(account->handle, HANDLE_SIZE), "the account copy");
  const std::optional<std::string> registry = host::storage::read_record("galreg2.dat", kNew);
  ASSERT_TRUE(registry.has_value());
  expect_clean_handle(*registry, "the registry copy");
}

}  // namespace
}  // namespace hardening
