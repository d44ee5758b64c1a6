// ssh_host_key.h -- INTERNAL. The board's SSH host key: the sysop's own
// (ssh_host_key in board.conf), or an Ed25519 key the board makes in its
// data directory on first start (mode 0600) and reads at every later
// start; and its fingerprint as `ssh-keygen -l` shows it, for callers to
// check the key their client is shown.
#pragma once

#include <libssh/libssh.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/base/status.h"

namespace host::server {

using SshKey = std::unique_ptr<ssh_key_struct, void (*)(ssh_key)>;

struct SshHostKey {
  SshKey key{nullptr, ssh_key_free};  // the private key
  std::filesystem::path file;         // where it is kept
  bool made = false;                  // made by this start
  std::string fingerprint;            // "SHA256:" and the hash in base64
};

// Reads CONFIGURED (an OpenSSH or PEM private key file) when it is not
// empty; else the key file of DATA_DIR, making it first when there is none.
// Returns an error naming the file when it cannot be read or made.
Status load_ssh_host_key(const std::filesystem::path& configured, const std::filesystem::path& data_dir,
                         SshHostKey* host_key);

}  // namespace host::server
