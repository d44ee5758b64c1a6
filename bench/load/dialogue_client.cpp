// dialogue_client.cpp -- the scripted dialogue of one load caller.
#include "bench/load/dialogue_client.h"

#include <cstdio>

namespace load {
namespace {
constexpr std::string_view kHandlePrompt = "Handle (NEW to sign up): ";
}  // namespace

DialogueClient::DialogueClient(int number, std::string password, Mode mode)
    : number_(number), password_(std::move(password)), mode_(mode) {
  plan_round();
  step_ = 0;
  line_due_ = false;  // the greeting comes unasked: wait for the handle prompt
  steps_[0] = {"", std::string(kHandlePrompt)};
}

std::string DialogueClient::handle_of(int number, long long rounds) {
  char text[32];
  std::snprintf(text, sizeof text, "L%03dr%lld", number, rounds);
  return text;
}

// One round: from the handle prompt to the next (Mode::change), or from
// the host menu back to it (Mode::browse, after the first logon).
void DialogueClient::plan_round() {
  const std::string handle = handle_of(number_, mode_ == Mode::change ? rounds_ : 0);
  const std::string next = handle_of(number_, mode_ == Mode::change ? rounds_ + 1 : 1);
  int n = 0;
  if (mode_ == Mode::change || !logged_on_) {
    steps_[n++] = {handle, "Password: "};
    steps_[n++] = {password_, "Choice: "};
  }
  steps_[n++] = {"ENTER", "<36>"};
  if (mode_ == Mode::change) {
    steps_[n++] = {"Y", "<42>"};
    steps_[n++] = {next, "<51|" + next + ">"};
    steps_[n++] = {"Y", "<60|" + next + ">"};
    steps_[n++] = {"ok", std::string(kHandlePrompt)};
  } else {
    steps_[n++] = {"?", "<36>"};
    steps_[n++] = {"Y", "<42>"};
    steps_[n++] = {next, "<51|" + next + ">"};
    steps_[n++] = {"N", "<42>"};
    steps_[n++] = {"X", "<36>"};
    steps_[n++] = {"X", "Choice: "};
  }
  step_count_ = n;
  step_ = 0;
  line_due_ = true;
}

std::string DialogueClient::next_line() {
  if (!line_due_) return "";
  line_due_ = false;
  return steps_[step_].line + "\r\n";
}

void DialogueClient::sent(Clock::time_point now) { sent_at_ = now; }

bool DialogueClient::received(std::string_view bytes, Clock::time_point now) {
  if (line_due_) return false;
  pending_.append(bytes);
  const std::string& answer = steps_[step_].answer;
  size_t found = pending_.find(answer);
  if (found == std::string::npos) {
    // Keep only what could still begin the awaited text.
    if (pending_.size() > answer.size()) pending_.erase(0, pending_.size() - answer.size());
    return false;
  }
  pending_.erase(0, found + answer.size());
  latency_ = now - sent_at_;
  bool was_greeting = steps_[step_].line.empty();
  if (was_greeting) {
    plan_round();
    return false;  // the greeting answers no line of ours
  }
  if (++step_ == step_count_) {
    ++rounds_;
    logged_on_ = true;
    plan_round();
  } else {
    line_due_ = true;
  }
  return true;
}

}  // namespace load
