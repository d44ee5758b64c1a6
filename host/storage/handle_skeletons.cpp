// handle_skeletons.cpp -- handles that read alike (see handle_skeletons.h):
// the folding, the table the triggers keep and the look-up.
//
// The folding is one list of replacements, applied in order to the
// lower-cased handle.  The same list gives handle_skeleton and the SQL
// expression of the triggers, so the two fold alike by construction.  The
// triggers' text is compared at every open with the text this list gives:
// a database whose triggers fold otherwise (or has none) has them made
// again and its table filled anew.
#include "host/storage/handle_skeletons.h"

#include <sqlite3.h>

#include <array>
#include <cctype>

#include "host/storage/database.h"
#include "host/storage/datafiles.h"
#include "host/storage/query.h"

namespace host::storage {
namespace {

struct Replacement {
  std::string_view from;
  std::string_view to;
};
// Blanks and punctuation first, so that "r.n" reads as "rn" and then as m.
constexpr std::array kFolding = {
    Replacement{" ", ""},  Replacement{"-", ""},   Replacement{".", ""},   Replacement{"_", ""},
    Replacement{"'", ""},  Replacement{"0", "o"},  Replacement{"1", "l"},  Replacement{"i", "l"},
    Replacement{"5", "s"}, Replacement{"m", "rn"}, Replacement{"w", "vv"},
};

// TEXT as an SQL string literal.
std::string literal(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// The SQL expression of the skeleton of the text expression OF.
std::string skeleton_sql(const std::string& of) {
  std::string expression = "lower(" + of + ")";
  for (const Replacement& r : kFolding)
    expression = "replace(" + expression + ", " + literal(r.from) + ", " + literal(r.to) + ")";
  return expression;
}

struct Trigger {
  std::string name;
  std::string sql;
};

// The triggers that keep the table: an account file row or a reserved
// handle added, removed or (an account) renamed.
std::vector<Trigger> triggers() {
  const std::string accounts = table_for(kAccountFile);
  const auto add = [](const std::string& handle, int reserved) {
    return "INSERT OR IGNORE INTO handle_skeletons (skeleton, reserved, handle) VALUES (" + skeleton_sql(handle) +
           ", " + std::to_string(reserved) + ", " + handle + ");";
  };
  const auto remove = [](const std::string& handle, int reserved) {
    return "DELETE FROM handle_skeletons WHERE skeleton = " + skeleton_sql(handle) +
           " AND reserved = " + std::to_string(reserved) + " AND handle = " + handle + ";";
  };
  return {
      {"handle_skeletons_account_added", "CREATE TRIGGER handle_skeletons_account_added AFTER INSERT ON " + accounts +
                                             " BEGIN " + add("NEW.key", 0) + " END"},
      {"handle_skeletons_account_renamed", "CREATE TRIGGER handle_skeletons_account_renamed AFTER UPDATE OF key ON " +
                                               accounts + " BEGIN " + remove("OLD.key", 0) + " " + add("NEW.key", 0) +
                                               " END"},
      {"handle_skeletons_account_removed", "CREATE TRIGGER handle_skeletons_account_removed AFTER DELETE ON " +
                                               accounts + " BEGIN " + remove("OLD.key", 0) + " END"},
      {"handle_skeletons_reserved_added",
       "CREATE TRIGGER handle_skeletons_reserved_added AFTER INSERT ON reserved_handles BEGIN " + add("NEW.handle", 1) +
           " END"},
      {"handle_skeletons_reserved_removed",
       "CREATE TRIGGER handle_skeletons_reserved_removed AFTER DELETE ON reserved_handles BEGIN " +
           remove("OLD.handle", 1) + " END"},
  };
}

Status run(const std::string& sql) {
  if (sqlite3_exec(db(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return Status::Error("cannot keep the handles' skeletons (" + sql.substr(0, 40) + "): " + last_error());
  return Status::Ok();
}

// Whether the database holds the table and exactly these TRIGGERS; an
// error when it cannot tell.
Status holds_triggers(const std::vector<Trigger>& wanted, bool* holds) {
  static const Sql kTable("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'handle_skeletons'");
  static const Sql kTrigger("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?1");
  Query table(kTable);
  Step step = table.step();
  if (step == Step::failed) return Status::Error("cannot read the schema: " + table.error());
  *holds = step == Step::row;
  for (const Trigger& trigger : wanted) {
    if (!*holds) break;
    Query find(kTrigger);
    find.text(1, trigger.name);
    step = find.step();
    if (step == Step::failed) return Status::Error("cannot read the schema: " + find.error());
    *holds = step == Step::row && find.column_text(0) == trigger.sql;
  }
  return Status::Ok();
}

}  // namespace

std::string handle_skeleton(std::string_view handle) {
  std::string folded(handle);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Replacement& r : kFolding) {
    std::string replaced;
    for (size_t at = 0; at < folded.size();) {
      if (folded.compare(at, r.from.size(), r.from) == 0) {
        replaced += r.to;
        at += r.from.size();
      } else {
        replaced += folded[at++];
      }
    }
    folded = std::move(replaced);
  }
  return folded;
}

Status keep_handle_skeletons() {
  const std::vector<Trigger> wanted = triggers();
  bool holds = false;
  Status s = holds_triggers(wanted, &holds);
  if (!s.ok() || holds) return s;
  std::vector<std::string> steps = {
      "CREATE TABLE IF NOT EXISTS handle_skeletons (skeleton TEXT NOT NULL, reserved INTEGER NOT NULL, "
      "handle TEXT NOT NULL COLLATE NOCASE, PRIMARY KEY (skeleton, reserved, handle)) WITHOUT ROWID",
      "DELETE FROM handle_skeletons"};
  for (const Trigger& trigger : wanted) {
    steps.push_back("DROP TRIGGER IF EXISTS " + trigger.name);
    steps.push_back(trigger.sql);
  }
  steps.push_back("INSERT OR IGNORE INTO handle_skeletons (skeleton, reserved, handle) SELECT " + skeleton_sql("key") +
                  ", 0, key FROM " + table_for(kAccountFile));
  steps.push_back("INSERT OR IGNORE INTO handle_skeletons (skeleton, reserved, handle) SELECT " +
                  skeleton_sql("handle") + ", 1, handle FROM reserved_handles");
  for (const std::string& step : steps) {
    s = run(step);
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

Status find_lookalike(std::string_view handle, std::optional<std::string>* lookalike) {
  static const Sql kFind("SELECT handle FROM handle_skeletons WHERE skeleton = ?1 LIMIT 1");
  lookalike->reset();
  Query find(kFind);
  find.text(1, handle_skeleton(handle));
  const Step step = find.step();
  if (step == Step::failed)
    return Status::Error("cannot look for handles like " + std::string(handle) + ": " + find.error());
  if (step == Step::row) *lookalike = find.column_text(0);
  return Status::Ok();
}

}  // namespace host::storage
