// tls_certificate.cpp -- reading or making the HTTPS certificate (see
// tls_certificate.h).
#include "host/server/web/tls_certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "host/base/atomic_file.h"
#include "host/server/board/board.h"
#include "host/server/net/net.h"

namespace host::server {
namespace {

// Settles which certificate and key files HTTPS uses and reports the certificate's fingerprint.
// load_tls_certificate() takes the configured pair or the one in the data directory; when a file
// of the latter is missing, make_pair() builds a new key and certificate in memory as PEM and both
// are written out. Either way fingerprint_of() then reads the certificate back from its file, so
// the fingerprint is that of the file named in the result.
constexpr const char* kCertificateFile = "https_certificate.pem";
constexpr const char* kKeyFile = "https_key.pem";
// Ten years of 365 days. In seconds this is 315,360,000, which still fits a 32-bit long in the sum
// make_pair() does.
constexpr long kValidDays = 3650;

// Lets unique_ptr release an OpenSSL object through its own free function, so that each early
// return below frees what was made so far. Free has to return void.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
// std::fclose returns an int, so it needs this wrapper to fit Freer.
void close_file(FILE* file) { std::fclose(file); }
using File = std::unique_ptr<FILE, Freer<FILE, close_file>>;

// What BIO holds, as text.
std::string text_of(BIO* bio) {
  char* data = nullptr;
  // The data pointer leads into the BIO's own memory, so the text is copied out while the BIO
  // still lives.
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

// The subjectAltName value for the names the page answers to: localhost,
// the loopback addresses, the listen address and the public name.
std::string alternative_names(const BoardSettings& settings) {
  std::vector<std::string> names = {"DNS:localhost", "IP:127.0.0.1", "IP:::1"};
  auto add = [&names](const std::string& name) {
    if (name.empty()) return;
    error_code ec;
    const asio::ip::address address = asio::ip::make_address(name, ec);
    if (!ec && address.is_unspecified()) return;
    const std::string entry = (ec ? "DNS:" : "IP:") + name;
    for (const std::string& known : names)
      if (known == entry) return;
    names.push_back(entry);
  };
  add(settings.listen_address);
  std::string public_host = settings.public_name;
  // The public name may carry a port, which a certificate name must not. "[::1]:8443" has its
  // bracket at index 4, so 3 characters from index 1 give "::1"; "board.example:8443" is cut at
  // the colon to "board.example".
  if (public_host.starts_with('[')) {
    public_host = public_host.substr(1, public_host.find(']') - 1);
  } else if (public_host.find(':') != std::string::npos) {
    public_host = public_host.substr(0, public_host.find(':'));
  }
  add(public_host);
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

// Builds the extension NID from its text form and adds it to CERTIFICATE. The certificate stands
// as both issuer and subject in the context, as it is self-signed. X509_add_ext stores a copy, so
// the extension made here is freed whether or not it was added.
bool add_extension(X509* certificate, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A self-signed certificate for the page's names, and its key, as PEM.
Status make_pair(const BoardSettings& settings, std::string* certificate_pem, std::string* key_pem) {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  Certificate certificate(X509_new());
  if (!key || !certificate) return Status::Error("cannot make an HTTPS key");
  std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>> serial(BN_new());
  X509_NAME* subject = X509_get_subject_name(certificate.get());
  // The first step that fails ends the chain, and the order matters: serial is tested before it is
  // filled, the subject is complete before it is copied as the issuer, and signing comes last
  // because the signature covers all that was set before it. Version 2 is how X.509 writes v3,
  // which extensions need. A serial of 127 bits stays positive in 16 bytes. The start lies an hour
  // back, so that a browser whose clock is a little slow accepts the certificate. X509_sign
  // returns the signature's size, hence the test for more than 0.
  const bool made =
      X509_set_version(certificate.get(), 2) == 1 && serial && BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, 0) == 1 &&
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) != nullptr &&
      X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) != nullptr &&
      X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValidDays * 24 * 3600) != nullptr &&
      X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("VIDIRERO board"),
                                 -1, -1, 0) == 1 &&
      X509_set_issuer_name(certificate.get(), subject) == 1 && X509_set_pubkey(certificate.get(), key.get()) == 1 &&
      add_extension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE") &&
      add_extension(certificate.get(), NID_key_usage, "critical,digitalSignature") &&
      add_extension(certificate.get(), NID_ext_key_usage, "serverAuth") &&
      add_extension(certificate.get(), NID_subject_alt_name, alternative_names(settings)) &&
      X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0;
  if (!made) return Status::Error("cannot make the HTTPS certificate");
  Bio certificate_bio(BIO_new(BIO_s_mem()));
  Bio key_bio(BIO_new(BIO_s_mem()));
  if (!certificate_bio || !key_bio || PEM_write_bio_X509(certificate_bio.get(), certificate.get()) != 1 ||
      PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return Status::Error("cannot write the HTTPS certificate");
  *certificate_pem = text_of(certificate_bio.get());
  *key_pem = text_of(key_bio.get());
  return Status::Ok();
}

// The fingerprint of the first certificate in FILE.
Status fingerprint_of(const std::filesystem::path& file, std::string* fingerprint) {
  File in(std::fopen(file.c_str(), "r"));
  Certificate certificate(in ? PEM_read_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!certificate) return Status::Error("cannot read the HTTPS certificate " + file.string() + " (PEM)");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(certificate.get(), EVP_sha256(), digest, &length) != 1)
    return Status::Error("cannot hash the HTTPS certificate " + file.string());
  *fingerprint = "SHA256 ";
  // Bytes 0x0A, 0xFF give "0A:FF": each pair but the first brings its colon, and pair has room for
  // colon, two digits and the zero byte.
  for (unsigned int i = 0; i < length; ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
    *fingerprint += pair;
  }
  return Status::Ok();
}

}  // namespace

Status load_tls_certificate(const BoardSettings& settings, TlsCertificate* certificate) {
  if (settings.tls_certificate.empty() != settings.tls_key.empty())
    return Status::Error("tls_certificate and tls_key name a pair: give both, or neither");
  if (!settings.tls_certificate.empty()) {
    certificate->certificate = settings.tls_certificate;
    certificate->key = settings.tls_key;
  } else {
    certificate->certificate = settings.host.data_dir / kCertificateFile;
    certificate->key = settings.host.data_dir / kKeyFile;
    std::error_code ec;
    // A certificate is of use only with its own key, so when one file is missing both are made
    // anew. An error while looking counts as missing too.
    if (!std::filesystem::exists(certificate->certificate, ec) || !std::filesystem::exists(certificate->key, ec)) {
      std::string certificate_pem, key_pem;
      Status s = make_pair(settings, &certificate_pem, &key_pem);
      // The key goes first: if a first start ends between the two writes, the certificate is still
      // missing and the next start makes the pair again.
      if (s.ok()) s = write_file_atomically(certificate->key, key_pem, 0600);
      if (s.ok()) s = write_file_atomically(certificate->certificate, certificate_pem, 0600);
      if (!s.ok()) return s;
      certificate->made = true;
    }
  }
  return fingerprint_of(certificate->certificate, &certificate->fingerprint);
}

}  // namespace host::server
