/*
 * Keeps a test certificate authority in a directory and issues a new server certificate from it,
 * writing each key and certificate as a PEM file. PrepareTls drives the flow. LoadCa tries the
 * saved CA pair first. Only when that fails is a new P-256 key and self-signed CA built with
 * NewCert and AddExtension, then saved with WritePem. The server certificate is rebuilt on every
 * call, with the given names as subject alternative names, signed by the CA key and saved the same
 * way.
 */
#include "tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace sim {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// This is seconds per day, because X509_gmtime_adj takes offsets in seconds; for example, 365 days
// becomes 31,536,000 seconds.
constexpr long kDay = 24 * 3600;

KeyPtr NewKey() { return KeyPtr(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

// The issuer is set in the context so that "keyid" for the authority key identifier can read the
// issuer's subject key identifier. X509_add_ext stores its own copy, so the local extension is
// freed whether or not adding succeeds.
bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) return false;
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

CertPtr NewCert(EVP_PKEY* key, const std::string& common_name, long valid_days) {
  CertPtr cert(X509_new(), &X509_free);
  X509_set_version(cert.get(), 2);
  // The serial is 16 random bytes. The top bit is cleared so the DER integer stays positive.
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  // Validity starts one day back, so a client whose clock lags by less than a day still accepts
  // the certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kDay);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), valid_days * kDay);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  // Only the subject is set here; callers set the issuer name and sign.
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  return cert;
}

bool WritePem(const std::filesystem::path& path, mode_t mode,
              const std::function<int(FILE*)>& write) {
  // The PEM is written to PATH.tmp and then renamed over PATH, so PATH is replaced only after a
  // complete write and close.
  const std::filesystem::path temp = path.string() + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  FILE* file = fdopen(fd, "w");
  // PEM_write_* functions return 1 on success. fclose also closes fd, so close(fd) runs only when
  // fdopen failed.
  const bool written = file && write(file) == 1;
  const bool closed = file && fclose(file) == 0;
  if (!file) close(fd);
  if (!written || !closed) return false;
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  return !error;
}

// Both files must parse and the key must match the certificate. A missing, unreadable or
// mismatched pair returns false, and PrepareTls then makes a new CA.
bool LoadCa(const std::filesystem::path& cert_path, const std::filesystem::path& key_path,
            CertPtr* cert, KeyPtr* key) {
  FILE* cert_file = fopen(cert_path.c_str(), "r");
  FILE* key_file = fopen(key_path.c_str(), "r");
  if (cert_file) cert->reset(PEM_read_X509(cert_file, nullptr, nullptr, nullptr));
  if (key_file) key->reset(PEM_read_PrivateKey(key_file, nullptr, nullptr, nullptr));
  if (cert_file) fclose(cert_file);
  if (key_file) fclose(key_file);
  return *cert && *key && X509_check_private_key(cert->get(), key->get()) == 1;
}

// The buffer holds 16 bytes, which fits an IPv6 address.
bool IsIpAddress(const std::string& name) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, name.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

}  // namespace

bool PrepareTls(const std::filesystem::path& dir, const std::vector<std::string>& names,
                TlsFiles* files, std::string* error) {
  std::filesystem::create_directories(dir);
  files->ca_cert = dir / "ca.pem";
  files->server_cert = dir / "server.pem";
  files->server_key = dir / "server.key";
  const std::filesystem::path ca_key_path = dir / "ca.key";

  CertPtr ca(nullptr, &X509_free);
  KeyPtr ca_key(nullptr, &EVP_PKEY_free);
  if (!LoadCa(files->ca_cert, ca_key_path, &ca, &ca_key)) {
    ca_key = NewKey();
    ca = NewCert(ca_key.get(), "Zelvio platform simulator test CA", 3650);
    // The issuer is the CA's own subject, which makes it self-signed. Its "hash" subject key
    // identifier feeds the server certificate's authority key identifier.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    if (!AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        !X509_sign(ca.get(), ca_key.get(), EVP_sha256())) {
      *error = "cannot make the test CA";
      return false;
    }
    if (!WritePem(ca_key_path, 0600,
                  [&](FILE* f) {
                    return PEM_write_PrivateKey(f, ca_key.get(), nullptr, nullptr, 0, nullptr,
                                                nullptr);
                  }) ||
        !WritePem(files->ca_cert, 0644, [&](FILE* f) { return PEM_write_X509(f, ca.get()); })) {
      *error = "cannot write the test CA to " + dir.string();
      return false;
    }
  }

  KeyPtr key = NewKey();
  // The common name is the first name, or "localhost" when the list is empty.
  CertPtr cert = NewCert(key.get(), names.empty() ? "localhost" : names.front(), 365);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
  std::string alt_names;
  for (const std::string& name : names) {
    if (!alt_names.empty()) alt_names += ',';
    alt_names += IsIpAddress(name) ? "IP:" : "DNS:";
    alt_names += name;
  }
  if (!AddExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature") ||
      !AddExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(cert.get(), ca.get(), NID_subject_alt_name, alt_names) ||
      !AddExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid") ||
      !X509_sign(cert.get(), ca_key.get(), EVP_sha256())) {
    *error = "cannot issue the server certificate";
    return false;
  }
  // The private key is written with mode 0600 and the certificate with 0644, as the CA files are.
  if (!WritePem(files->server_key, 0600,
                [&](FILE* f) {
                  return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
                }) ||
      !WritePem(files->server_cert, 0644, [&](FILE* f) { return PEM_write_X509(f, cert.get()); })) {
    *error = "cannot write the server certificate to " + dir.string();
    return false;
  }
  return true;
}

}  // namespace sim
