// compiler.cpp -- the message compiler: a source (*.msg) in, a compiled
// file (.mcv) out, or every fault of the source as "file:line: what".
// Also reads the declared argument kinds back out of a compiled file, for
// the checks that compare a catalogue with its documented list.
//
// Kept apart from the run-time services so that msgc needs nothing of the
// host's output machinery.
#include <fstream>
#include <sstream>
#include <system_error>

#include "host/messages/catalogue.h"
#include "host/messages/compiled_file.h"
#include "host/messages/source_parser.h"

namespace host::messages {
namespace {

Status read_whole_file(const std::filesystem::path& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Error(path.string() + ": cannot open");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return Status::Error(path.string() + ": cannot read");
  *content = bytes.str();
  return Status::Ok();
}

// Writes BYTES to PATH through a temporary file beside it, so that a reader
// never sees half a file and a failure leaves the old one.
Status write_file_atomically(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return Status::Error(path.string() + ": cannot write");
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return Status::Error(path.string() + ": cannot write");
  }
  return Status::Ok();
}

std::string spaced_kinds(const std::string& kinds) {
  if (kinds.empty()) return "-";
  std::string out;
  for (char k : kinds) {
    if (!out.empty()) out += ' ';
    out += k;
  }
  return out;
}

}  // namespace

Status compile(const std::filesystem::path& source, const std::filesystem::path& out) {
  std::string content;
  Status s = read_whole_file(source, &content);
  if (!s.ok()) return s;
  Catalogue catalogue;
  const std::vector<std::string> faults = parse_source(content, source.string(), &catalogue);
  if (!faults.empty()) {
    std::string message;
    for (const std::string& fault : faults) message += fault + "\n";
    message.pop_back();
    return Status::Error(message);
  }
  return write_file_atomically(out, encode_compiled(catalogue));
}

Status read_declared_kinds(const std::filesystem::path& path, std::map<int, std::string>* kinds) {
  kinds->clear();
  Catalogue catalogue;
  Status s = load_compiled(path, &catalogue);
  if (!s.ok()) return s;
  for (const auto& [number, text] : catalogue.texts) (*kinds)[number] = spaced_kinds(text.kinds);
  return Status::Ok();
}

}  // namespace host::messages
