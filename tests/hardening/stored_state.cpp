// stored_state.cpp -- the stored state as text.
#include "tests/hardening/stored_state.h"

#include "host/mail/mailbase.h"
#include "host/storage/accounts.h"
#include "host/storage/datafiles.h"

namespace hardening {

// Walks the accounts, then the data files, and appends a line or more for each item found. Equal
// states give equal text only if the listings come back in the same order each time.
std::string stored_state() {
  std::string state;
  for (const std::string& handle : host::storage::account_handles()) {
    auto account = host::storage::read_account(handle);
    // The record goes in as raw bytes, zeros included, so compare the result as a std::string,
    // never as a C string.
    state += "account " + handle + " " +
             (account ? std::string(reinterpret_cast<const char*>(&*account), sizeof *account) : "") + "\n";
    for (const std::string& key : host::storage::keys_of(handle)) state += " key " + key;
    state += host::storage::has_key_record(handle) ? " keyrecord" : "";
    state += host::storage::has_cross_reference(handle) ? " xref\n" : "\n";
    for (const auto& message : host::mail::messages_for(handle))
      state += " mail " + std::to_string(message.id) + " " + message.from + " " + message.subject + "\n";
  }
  for (const char* file : {"nuvlstdt.dat", "nuvalert.dat", "galreg2.dat"})
    for (const std::string& key : host::storage::all_keys(file))
      state += std::string(file) + " " + key + " " + host::storage::read_record(file, key).value_or("") + "\n";
  // The total also catches messages whose recipient has no account, which the loop over handles
  // misses.
  state += "messages " + std::to_string(host::mail::count_messages()) + "\n";
  return state;
}

}  // namespace hardening
