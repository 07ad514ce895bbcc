// The built-in roots are parsed once, at first use, and kept for the process;
// each trust store made afterwards only takes references to them.
#include "core/net/trust_roots.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vrk::embedded {
std::string_view ca_bundle();  // generated from the build machine's bundle
}

namespace vrk::net {
namespace {

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

std::string openssl_error_text() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "неизвестная ошибка OpenSSL";
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

// Reads every certificate of a PEM text; fails when none can be read.
Result<std::vector<X509Ptr>> read_pem_certificates(std::string_view pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return CoreError::other("сертификаты: " + openssl_error_text());
    std::vector<X509Ptr> certs;
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) certs.emplace_back(cert);
    // The loop ends on "no start line" after the last certificate; that is not a failure.
    ERR_clear_error();
    if (certs.empty()) return CoreError::other("сертификаты: в тексте нет ни одного сертификата PEM");
    return certs;
}

const std::vector<X509Ptr>& builtin_roots() {
    static const std::vector<X509Ptr> roots = [] {
        auto parsed = read_pem_certificates(embedded::ca_bundle());
        // The bundle is fixed at build time; a program without roots cannot open any connection.
        if (!parsed) throw std::logic_error("built-in root bundle unreadable: " + parsed.error().text());
        return std::move(parsed).value();
    }();
    return roots;
}

std::mutex anchors_mutex;
std::vector<X509Ptr>& test_anchors() {
    static std::vector<X509Ptr> anchors;
    return anchors;
}

}  // namespace

std::size_t builtin_root_count() { return builtin_roots().size(); }

Status add_test_trust_anchor(std::string_view pem) {
    VRK_TRY_ASSIGN(auto certs, read_pem_certificates(pem));
    std::lock_guard lock(anchors_mutex);
    for (auto& cert : certs) test_anchors().push_back(std::move(cert));
    return {};
}

ExtraRoots::~ExtraRoots() {
    for (X509* cert : certificates_) X509_free(cert);
}

ExtraRoots::ExtraRoots(ExtraRoots&& other) noexcept : certificates_(std::move(other.certificates_)) {
    other.certificates_.clear();
}

ExtraRoots& ExtraRoots::operator=(ExtraRoots&& other) noexcept {
    std::swap(certificates_, other.certificates_);
    return *this;
}

void ExtraRoots::add_to(X509_STORE* store) const {
    for (X509* cert : certificates_)
        if (X509_STORE_add_cert(store, cert) != 1) ERR_clear_error();  // already there: harmless
}

Result<ExtraRoots> read_extra_roots(std::string_view pem) {
    ExtraRoots roots;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return CoreError::network(NetworkFailure{{"сертификаты: " + openssl_error_text()}});
    ERR_clear_error();
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) roots.certificates_.push_back(cert);
    // Running out of blocks ends on "no start line"; anything else is a damaged block.
    const unsigned long last = ERR_peek_last_error();
    if (last != 0 && !(ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE))
        return CoreError::network(NetworkFailure{{"сертификаты: " + openssl_error_text()}});
    ERR_clear_error();
    return roots;
}

Status install_trust_roots(SSL_CTX* context, const ExtraRoots* extra) {
    X509_STORE* store = X509_STORE_new();
    if (!store) return CoreError::other("сертификаты: " + openssl_error_text());
    SSL_CTX_set_cert_store(context, store);  // the context owns the store from here on
    for (const auto& root : builtin_roots())
        if (X509_STORE_add_cert(store, root.get()) != 1) ERR_clear_error();  // a duplicate root is harmless
    std::lock_guard lock(anchors_mutex);
    for (const auto& anchor : test_anchors())
        if (X509_STORE_add_cert(store, anchor.get()) != 1) ERR_clear_error();
    if (extra) extra->add_to(store);
    return {};
}

}  // namespace vrk::net
