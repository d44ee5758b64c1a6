// ssh_host_key.cpp -- reading or making the SSH host key (see
// ssh_host_key.h).
#include "host/server/terminal/ssh_host_key.h"

#include "host/base/atomic_file.h"

namespace host::server {
namespace {

// Supplies the SSH host's private key and the fingerprint of its public half. load_ssh_host_key
// settles the path, then either generates and saves a key or imports the one on disk, and both
// ways end in fingerprint_of. Keys are held in an SshKey, which frees them on a later error
// return, while text and hashes allocated by libssh are released by hand.
constexpr const char* kKeyFile = "ssh_host_ed25519_key";

SshKey owned(ssh_key key) { return {key, ssh_key_free}; }

// Makes an Ed25519 key and writes it to FILE in OpenSSH's format.
Status make_key(const std::filesystem::path& file, SshKey* key) {
  ssh_key made = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &made) != SSH_OK) return Status::Error("cannot make an SSH host key");
  *key = owned(made);
  char* text = nullptr;
  if (ssh_pki_export_privkey_base64(made, nullptr, nullptr, nullptr, &text) != SSH_OK)
    return Status::Error("cannot write the SSH host key");
  std::string pem(text);
  pem += '\n';
  ssh_string_free_char(text);
  return write_file_atomically(file, pem, 0600);
}

// The SHA-256 fingerprint of KEY's public half, "SHA256:" and base64.
Status fingerprint_of(ssh_key key, std::string* fingerprint) {
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK)
    return Status::Error("cannot hash the SSH host key");
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  // Released before text is tested, so the hash is freed whether or not the fingerprint could be
  // formed.
  ssh_clean_pubkey_hash(&hash);
  if (text == nullptr) return Status::Error("cannot hash the SSH host key");
  *fingerprint = text;
  ssh_string_free_char(text);
  return Status::Ok();
}

}  // namespace

Status load_ssh_host_key(const std::filesystem::path& configured, const std::filesystem::path& data_dir,
                         SshHostKey* host_key) {
  host_key->file = configured.empty() ? data_dir / kKeyFile : configured;
  std::error_code ec;
  // Only the default path is ever generated. A configured file that is missing goes to the import
  // and fails there, so a mistyped path does not quietly give the host a new identity.
  if (configured.empty() && !std::filesystem::exists(host_key->file, ec)) {
    Status s = make_key(host_key->file, &host_key->key);
    if (!s.ok()) return s;
    host_key->made = true;
  } else {
    ssh_key read = nullptr;
    if (ssh_pki_import_privkey_file(host_key->file.c_str(), nullptr, nullptr, nullptr, &read) != SSH_OK)
      return Status::Error("cannot read the SSH host key " + host_key->file.string() +
                           " (a private key without a passphrase)");
    host_key->key = owned(read);
  }
  return fingerprint_of(host_key->key.get(), &host_key->fingerprint);
}

}  // namespace host::server
