// requires_test.cpp -- in the test build a broken REQUIRES stops the
// program with the place and the condition, before the function acts.
#include <gtest/gtest.h>

#include "host/api/host_services.h"
#include "host/channels/channels.h"

namespace {

TEST(RequiresDeathTest, ABrokenContractAbortsNamingTheCondition) {
#ifdef VIDIRERO_CHECK_REQUIRES
  EXPECT_DEATH(host::channels::at(MAX_CHANNELS), "channels.cpp:[0-9]+: REQUIRES failed: channel >= 0");
  EXPECT_DEATH(host::channels::at(-1), "REQUIRES failed");
#else
  GTEST_SKIP() << "REQUIRES are checked only with VIDIRERO_CHECK_REQUIRES";
#endif
}

}  // namespace
