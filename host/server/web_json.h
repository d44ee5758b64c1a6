// web_json.h -- INTERNAL. The JSON the web client's API answers with: one
// flat object per answer, built field by field.
//
// Texts from the module are bytes, not necessarily UTF-8; every byte outside
// printable ASCII is written as a \u00XX escape (read as Latin-1), so the
// output is always valid JSON and valid UTF-8 whatever the texts hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::server::web {

class JsonObject {
 public:
  JsonObject& add(std::string_view name, std::string_view text);
  JsonObject& add(std::string_view name, const char* text) { return add(name, std::string_view(text)); }
  JsonObject& add(std::string_view name, int number);
  JsonObject& add(std::string_view name, bool flag);
  JsonObject& add(std::string_view name, const std::vector<std::string>& texts);
  JsonObject& add_null(std::string_view name);
  // Returns the object's text.
  std::string str() const { return "{" + fields_ + "}"; }

 private:
  void key(std::string_view name);
  std::string fields_;
};

// Appends TEXT to OUT as a JSON string literal.
void append_json_string(std::string& out, std::string_view text);

}  // namespace host::server::web
