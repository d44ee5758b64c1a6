// signup_terms.h -- INTERNAL. What a new user's account starts with, the
// same however he signs up (terminal, web page, any other way in): the
// settings file's signup_credits, signup_days, signup_keys and
// signup_class.
#pragma once

#include <string>
#include <vector>

namespace host::server {

struct SignupTerms {
  int credits = 0;
  int days = 0;                        // subscription days, 0 to 65535
  std::vector<std::string> keys;       // keys of his own
  std::string class_name = "DEFAULT";  // a class of the board
};

}  // namespace host::server
