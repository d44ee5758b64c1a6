// status.h -- INTERNAL. The host's one error style.
//
// Every host operation that can fail returns a Status: ok(), or an error
// with a message for the sysop.  Callers check it at the boundary and pass it
// on with `if (!s.ok()) return s;`.  No exception crosses into the module.
// A Status cannot be dropped unread: Status is [[nodiscard]], so a call
// whose result is ignored does not compile.
#pragma once

#include <string>
#include <utility>

namespace host {

class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

  bool failed_ = false;
  std::string message_;
};

}  // namespace host
