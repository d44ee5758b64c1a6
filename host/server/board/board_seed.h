// board_seed.h -- INTERNAL. The seed file that fills a new board's data
// directory: classes, accounts, mail, last-change records, alerts, registry
// entries and module options.
//
// The file has the setup lines of the scenario files, with the same words:
//
//   class NAME [days] [keys=K1,K2]
//   account HANDLE password=P [class=C] [credits=N] [days=N] [keys=K1,K2] [flags=0xHHHH]
//   mail TO FROM "SUBJECT" ["TEXT"] [size=N]
//   lastchange HANDLE YYYY-MM-DD
//   alert OLD NEW BY YYYY-MM-DD
//   registry HANDLE "TEXT"
//   option N VALUE
//   demo
//
// Unlike a scenario, an account must name its password (a board has no
// default password) and may stand only once; an option value may not hold
// '#' or a line end (it is kept in the board's option file).  The whole
// file is read and checked before anything is stored, so a bad line stores
// nothing.  A `demo` line marks the board it makes as a demonstration: it
// says so at every start.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/base/status.h"
#include "host/messages/catalogue_model.h"
#include "host/services/passwords.h"

namespace host::server {

struct Seed {
  std::map<int, std::string> options;            // option number -> value
  std::vector<std::function<Status()>> records;  // stores one record each
  // How the accounts' passwords are hashed; set before read_seed.
  HashCost password_cost = HashCost::standard;
  bool demo = false;  // a `demo` line
};

// Reads FILE into *SEED.  Returns an error naming FILE:LINE for a bad line:
// one that does not read, an option CATALOGUE (the board's message file)
// does not have or whose value it does not take (a number outside the
// option's range), mail to a handle no account line of the file makes.
Status read_seed(const std::filesystem::path& file, const messages::Catalogue& catalogue, Seed* seed);
// The seed of a new board of the sysop's own: his one account, with
// PASSWORD (hashed at PASSWORD_COST) and the keys KEYS.
Seed sysop_seed(const std::string& handle, const std::string& password, const std::vector<std::string>& keys,
                HashCost password_cost);
// Stores SEED's records, in the file's order.  REQUIRES: the host is open.
Status store_seed(const Seed& seed);

}  // namespace host::server
