// tls_certificate.h -- INTERNAL. The certificate the page is served under
// over HTTPS: the sysop's own (tls_certificate and tls_key in board.conf,
// PEM files), or a self-signed one the board makes in its data directory on
// first start (an ECDSA P-256 key, both files mode 0600) for the names the
// page answers to; and its SHA-256 fingerprint, for callers to check what
// their browser is shown.
#pragma once

#include <filesystem>
#include <string>

#include "host/base/status.h"

namespace host::server {

struct BoardSettings;

struct TlsCertificate {
  std::filesystem::path certificate;  // PEM: the certificate (and its chain)
  std::filesystem::path key;          // PEM: its private key
  bool made = false;                  // made by this start
  // "SHA256 " and the hash of the first certificate, hex pairs joined by
  // colons, as `openssl x509 -fingerprint -sha256` shows it.
  std::string fingerprint;
};

// The sysop's pair when SETTINGS name one (both or neither), else the
// board's own in its data directory, made first when either file is
// missing.  Returns an error naming the file that cannot be read or made.
Status load_tls_certificate(const BoardSettings& settings, TlsCertificate* certificate);

}  // namespace host::server
