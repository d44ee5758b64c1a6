// pending_registration_test.cpp -- register_pending: the host reads a
// channel's pair from the table the module showed it, nothing outside the
// table, and nothing once the registrations are forgotten (the module
// unloaded), so it never reads memory the module no longer has.
#include <gtest/gtest.h>

#include <cstring>

#include "host/api/host_services.h"
#include "host/services/registration.h"

namespace {

using host::services::registered_pending;

TEST(PendingRegistration, ReadsTheRegisteredTableWithinItsChannelsUntilForgotten) {
  host::services::clear_registrations();
  EXPECT_EQ(registered_pending(0), nullptr) << "no table before the module registers one";

  static pending_pair table[MAX_CHANNELS] = {};
  std::strcpy(table[MAX_CHANNELS - 1].new_handle, "Annie");
  register_pending(table);
  ASSERT_EQ(registered_pending(MAX_CHANNELS - 1), &table[MAX_CHANNELS - 1]);
  EXPECT_STREQ(registered_pending(MAX_CHANNELS - 1)->new_handle, "Annie");
  EXPECT_EQ(registered_pending(0), &table[0]);
  for (const int outside : {-1, int{MAX_CHANNELS}}) EXPECT_EQ(registered_pending(outside), nullptr) << outside;

  host::services::clear_registrations();
  EXPECT_EQ(registered_pending(MAX_CHANNELS - 1), nullptr) << "forgotten with the module";
}

}  // namespace
