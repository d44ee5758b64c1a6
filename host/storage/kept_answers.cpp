// kept_answers.cpp -- answers kept while the stored tables are unchanged.
#include "host/storage/kept_answers.h"

#include "host/storage/accounts.h"

namespace host::storage {

std::optional<bool> KeptAnswers::find(const std::string& question) {
  // The version is compared here and not in keep, so an asker calls find first: that drops
  // outdated answers before keep adds one under the current version.
  if (version_ != stored_answers_version()) {
    answers_.clear();
    version_ = stored_answers_version();
  }
  const auto known = answers_.find(question);
  if (known == answers_.end()) return std::nullopt;
  return known->second;
}

void KeptAnswers::keep(const std::string& question, bool answer) {
  if (answers_.size() >= kMostAnswers) answers_.clear();
  // emplace leaves an answer already kept for the question as it is.
  answers_.emplace(question, answer);
}

}  // namespace host::storage
