/*
 * Builds a self-signed certificate authority in memory and signs server certificates with it. The
 * constructor makes the CA's key and certificate once and keeps both in Keys until destruction;
 * issue_server reads them and makes a fresh key on each call, so one CA can issue several
 * certificates. In both paths the names, issuer and extensions are set before X509_sign, since the
 * signature covers them and a later change would invalidate it. Results leave as PEM text and as
 * files in folder_, and failed checks or writes throw std::runtime_error.
 */
#include "tests/support/test_ca.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace vrk::test {
namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    char buffer[256] = "";
    ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
    throw std::runtime_error(std::string("test CA: ") + what + ": " + buffer);
}

EVP_PKEY* new_key() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "key generation");
    return key;
}

// The counter is shared by the CAs of one process, so certificates from the same issuer do not
// repeat a serial: the first is 1001, the next 1002.
long next_serial() {
    static long serial = 1000;
    return ++serial;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context lets OpenSSL compute "hash" from the certificate's public key and "keyid" from
    // the issuer's identifier. The public key must therefore be set before this call, and the
    // issuer must already have its own extensions.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy (-1 appends it), so the local extension is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Leaves the certificate without issuer, extensions and signature; the caller adds them in that
// order and owns the result.
X509* new_certificate(EVP_PKEY* key, const std::string& common_name) {
    X509* cert = X509_new();
    check(cert != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), next_serial());
    X509_gmtime_adj(X509_getm_notBefore(cert), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    return cert;
}

std::string pem_of(X509* cert) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "write certificate");
    char* data = nullptr;
    // The pointer refers to the BIO's own memory, so the text is copied into a string before the
    // BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string pem_of(EVP_PKEY* key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // With no cipher given the key is written unencrypted, and a server can load it without a
    // passphrase.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

void write_pem_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("test CA: cannot write " + path.string());
}

bool is_ip(const std::string& name) {
    boost::system::error_code error;
    boost::asio::ip::make_address(name, error);
    return !error;
}

}  // namespace

struct TestCa::Keys {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~Keys() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

TestCa::TestCa(std::filesystem::path folder, std::string common_name, std::string stem)
    : folder_(std::move(folder)), keys_(new Keys) {
    keys_->key = new_key();
    keys_->cert = new_certificate(keys_->key, common_name);
    // Issuer equal to subject, signed with its own key, makes this a root.
    X509_set_issuer_name(keys_->cert, X509_get_subject_name(keys_->cert));
    add_extension(keys_->cert, keys_->cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(keys_->cert, keys_->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(keys_->cert, keys_->cert, NID_subject_key_identifier, "hash");
    check(X509_sign(keys_->cert, keys_->key, EVP_sha256()) > 0, "sign CA");
    ca_pem_ = pem_of(keys_->cert);
    ca_file_ = folder_ / (stem + ".ca.pem");
    write_pem_file(ca_file_, ca_pem_);
}

TestCa::~TestCa() { delete keys_; }

ServerCertificate TestCa::issue_server(const std::string& stem, const std::vector<std::string>& names) const {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(new_key(), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        new_certificate(key.get(), names.empty() ? std::string("test server") : names.front()), X509_free);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(keys_->cert));
    std::string alt_names;
    for (const auto& name : names) {
        if (!alt_names.empty()) alt_names += ",";
        alt_names += (is_ip(name) ? "IP:" : "DNS:") + name;
    }
    add_extension(cert.get(), keys_->cert, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), keys_->cert, NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), keys_->cert, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), keys_->cert, NID_authority_key_identifier, "keyid:always");
    if (!alt_names.empty()) add_extension(cert.get(), keys_->cert, NID_subject_alt_name, alt_names.c_str());
    check(X509_sign(cert.get(), keys_->key, EVP_sha256()) > 0, "sign server certificate");

    ServerCertificate out;
    // The server's own certificate must come first, because TLS loaders take the first one in a
    // chain file as the one matching the key.
    out.cert_pem = pem_of(cert.get()) + ca_pem_;
    out.key_pem = pem_of(key.get());
    out.cert_file = folder_ / (stem + ".pem");
    out.key_file = folder_ / (stem + ".key");
    write_pem_file(out.cert_file, out.cert_pem);
    write_pem_file(out.key_file, out.key_pem);
    std::filesystem::permissions(out.key_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return out;
}

}  // namespace vrk::test
