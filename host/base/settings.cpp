// settings.cpp -- the host's settings, one copy for the process.
#include "host/base/settings.h"

namespace host {
namespace {
Settings current_settings;
}  // namespace

const Settings& settings() { return current_settings; }

void set_settings(const Settings& settings) { current_settings = settings; }

}  // namespace host
