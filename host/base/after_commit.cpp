// after_commit.cpp -- the actions held for the running host call.
#include "host/base/after_commit.h"

namespace host {
namespace {
bool holding = false;
std::vector<std::function<void()>> held;
}  // namespace

void after_commit(std::function<void()> action) {
  if (holding) {
    held.push_back(std::move(action));
  } else {
    action();
  }
}

void hold_commit_actions() {
  held.clear();
  holding = true;
}

std::vector<std::function<void()>> take_commit_actions() {
  holding = false;
  std::vector<std::function<void()>> actions;
  actions.swap(held);
  return actions;
}

}  // namespace host
