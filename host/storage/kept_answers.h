// kept_answers.h -- INTERNAL. Yes-or-no answers read from stored tables,
// kept across host calls while stored_answers_version() (accounts.h) does
// not change, so that no answer outlives what it read.  A question is a
// string its asker builds (already folded where the tables ignore case).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace host::storage {

class KeptAnswers {
 public:
  // The answer kept for QUESTION; none when it was never kept or the stored
  // tables may have changed since (every answer is then forgotten).
  std::optional<bool> find(const std::string& question);
  // Keeps ANSWER for QUESTION.  Beyond kMostAnswers, all are forgotten first.
  void keep(const std::string& question, bool answer);
  void forget() { answers_.clear(); }

 private:
  static constexpr std::size_t kMostAnswers = 4096;
  std::unordered_map<std::string, bool> answers_;
  uint64_t version_ = 0;
};

}  // namespace host::storage
