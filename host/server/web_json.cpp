// web_json.cpp -- the JSON object writer of the web client's API.
#include "host/server/web_json.h"

namespace host::server::web {

// Builds JSON text by appending to one string. Each add writes its name through key, then the
// value, and returns the object so that calls can be chained. The braces are put on only by str,
// so the text can be taken at any point and more fields added afterwards. Names, texts and list
// items all pass through this escaping; a repeated name is written twice.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u == '\n') {
      out += "\\n";
    } else if (u < 0x20 || u >= 0x7f || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

void JsonObject::key(std::string_view name) {
  if (!fields_.empty()) fields_ += ',';
  append_json_string(fields_, name);
  fields_ += ':';
}

JsonObject& JsonObject::add(std::string_view name, std::string_view text) {
  key(name);
  append_json_string(fields_, text);
  return *this;
}

JsonObject& JsonObject::add(std::string_view name, int number) {
  key(name);
  fields_ += std::to_string(number);
  return *this;
}

JsonObject& JsonObject::add(std::string_view name, bool flag) {
  key(name);
  fields_ += flag ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::add(std::string_view name, const std::vector<std::string>& texts) {
  key(name);
  fields_ += '[';
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) fields_ += ',';
    append_json_string(fields_, texts[i]);
  }
  fields_ += ']';
  return *this;
}

JsonObject& JsonObject::add_null(std::string_view name) {
  key(name);
  fields_ += "null";
  return *this;
}

}  // namespace host::server::web
