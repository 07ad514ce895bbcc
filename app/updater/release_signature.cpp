/*
 * Decodes the key and signature texts into fixed layouts and lets OpenSSL do the Ed25519 checks. A
 * release passes only after two of them with the same key: one over the archive or its digest, and
 * one over the first signature joined with the trusted comment. Layout and key id are compared
 * first, so a malformed file or another key gets its own reason. Here an empty result of
 * verify_release means success, while an empty result of read_release_key means failure.
 */
#include "app/updater/release_signature.hpp"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "core/text/base64.hpp"

namespace vrk::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing space is part of the prefix: the signed comment text starts right after it.
constexpr std::string_view kTrusted = "trusted comment: ";

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The file's lines without their line ends; a carriage return before a line
// feed belongs to the line end (a key file edited on Windows).
std::vector<std::string_view> lines_of(std::string_view text) {
    // The returned views point into `text`, so its owner must outlive them. Empty lines at the end
    // are dropped, but one in the middle stays and counts, which makes the callers' line counts
    // fail.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

bool ed25519_verifies(const ReleaseKey& key, std::span<const std::uint8_t> message,
                      std::span<const std::uint8_t> signature) {
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    // No digest is named because Ed25519 does its own hashing; OpenSSL supports it only through
    // the one-shot EVP_DigestVerify.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // Only 1 means a match; 0 and negative values are a mismatch or an error, and both count as
    // not verified.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

std::optional<std::vector<std::uint8_t>> blake2b512(std::span<const std::uint8_t> data) {
    // Sized for the largest digest OpenSSL has, then cut to the length it reports.
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_blake2b512(), nullptr) != 1) return std::nullopt;
    digest.resize(size);
    return digest;
}

}  // namespace

std::optional<ReleaseKey> read_release_key(std::string_view base64_key_file) {
    const auto file = text::base64_decode(base64_key_file);
    if (!file) return std::nullopt;
    const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return std::nullopt;
    const auto raw = text::base64_decode(lines[1]);
    // "Ed", the key's id, the Ed25519 public key.
    if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
    ReleaseKey key;
    // Of the 42 bytes, 2 are the algorithm, the next 8 the id and the last 32 the key.
    std::copy(raw->begin() + 2, raw->begin() + 10, key.id.begin());
    std::copy(raw->begin() + 10, raw->end(), key.key.begin());
    return key;
}

std::optional<std::string> verify_release(std::span<const std::uint8_t> data, std::string_view signature,
                                          const ReleaseKey& key) {
    const auto lines = lines_of(signature);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return "signature: файл подписи не читается";
    const auto sig = text::base64_decode(lines[1]);
    const auto global = text::base64_decode(lines[3]);
    // The algorithm ("Ed" over the file, "ED" over its BLAKE2b-512 digest), the
    // signing key's id, the Ed25519 signature.
    if (!sig || sig->size() != 74 || (*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D') || !global ||
        global->size() != 64)
        return "signature: файл подписи не читается";
    // A matching id proves nothing by itself, since neither signature covers it; the checks below
    // decide.
    if (!std::equal(key.id.begin(), key.id.end(), sig->begin() + 2))
        return "signature: подписано другим ключом";
    // The 74 bytes are 2 of algorithm, 8 of id and 64 of signature. This span points into `sig`.
    const std::span<const std::uint8_t> ed(sig->data() + 10, 64);

    // Declared outside the branch because the span passed to the check below points into it.
    std::optional<std::vector<std::uint8_t>> digest;
    if ((*sig)[1] == 'D') {
        digest = blake2b512(data);
        if (!digest) return "signature: хеш архива не посчитан";
    }
    if (!ed25519_verifies(key, digest ? std::span<const std::uint8_t>(*digest) : data, ed))
        return "signature: подпись архива не сошлась";

    // The trusted comment is signed too, together with the signature itself.
    std::vector<std::uint8_t> signed_comment(ed.begin(), ed.end());
    // The signed bytes are the 64 of the signature followed by the comment without its prefix or
    // line end; with either left in, the check would fail.
    const auto comment = lines[2].substr(kTrusted.size());
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (!ed25519_verifies(key, signed_comment, *global)) return "signature: подпись комментария не сошлась";
    return std::nullopt;
}

}  // namespace vrk::updater
