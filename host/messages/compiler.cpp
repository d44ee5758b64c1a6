// compiler.cpp -- the message compiler: a source (*.msg) in, a compiled
// file (.mcv) out, or every fault of the source as "file:line: what".
// Also reads the declared argument kinds back out of a compiled file, for
// the checks that compare a catalogue with its documented list.
//
// Kept apart from the run-time services so that msgc needs nothing of the
// host's output machinery.
#include <fstream>
#include <sstream>

#include "host/base/atomic_file.h"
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
  // Readable by all, as a built file is.
  return write_file_atomically(out, encode_compiled(catalogue), 0644);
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
