// The sealed form: marker, 16 bytes of salt, 12 of nonce, the cipher text and
// the 16-byte tag. The passphrase is random and long, so a moderate stretch
// suffices; it is there for a passphrase a person might choose.
#include "chat/matrix/sealed_text.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace vrk::chat::matrix {
namespace {

// Packs a text and what is needed to open it again, apart from the passphrase, into one string.
// seal_text draws salt and nonce, derives the key and joins the parts; open_sealed_text cuts them
// apart by the same sizes and derives the key again from the stored salt. The sizes and the round
// count are not written into the result, so changing one of them, or the marker, makes texts
// sealed earlier unreadable.
constexpr std::string_view kMarker = "VRK-SEALED-1\n";
constexpr int kSaltBytes = 16;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kStretchRounds = 20'000;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// The same passphrase and salt give the same key, which is why the salt can be stored in the open
// and the key never is. A failure throws, also when called from open_sealed_text.
std::string stretch(std::string_view passphrase, std::string_view salt) {
    std::string key(kKeyBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), bytes(salt),
                          static_cast<int>(salt.size()), kStretchRounds, EVP_sha256(), kKeyBytes, bytes(key)) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return key;
}

}  // namespace

// substr stops at the end of the data, so input shorter than the marker simply compares unequal.
bool is_sealed_text(std::string_view data) { return data.substr(0, kMarker.size()) == kMarker; }

std::string seal_text(std::string_view plain, std::string_view passphrase) {
    std::string salt(kSaltBytes, '\0'), nonce(kNonceBytes, '\0');
    if (RAND_bytes(bytes(salt), kSaltBytes) != 1 || RAND_bytes(bytes(nonce), kNonceBytes) != 1)
        throw std::runtime_error("no random bytes");
    const std::string key = stretch(passphrase, salt);
    Cipher ctx(EVP_CIPHER_CTX_new());
    // Leaves a spare AES block for the cipher calls to write into; the resize below cuts the
    // string to the bytes really written.
    std::string out(plain.size() + 16, '\0');
    int written = 0, last = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), bytes(out), &written, bytes(plain), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), bytes(out) + written, &last) != 1)
        throw std::runtime_error("sealing failed");
    out.resize(static_cast<std::size_t>(written + last));
    std::string tag(kTagBytes, '\0');
    // The tag covers the whole text and exists only once EncryptFinal has run.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
        throw std::runtime_error("sealing failed");
    return std::string(kMarker) + salt + nonce + out + tag;
}

std::optional<std::string> open_sealed_text(std::string_view sealed, std::string_view passphrase) {
    if (!is_sealed_text(sealed)) return std::nullopt;
    sealed.remove_prefix(kMarker.size());
    // An empty text still seals to 16 + 12 + 16 = 44 bytes after the marker. With fewer, the
    // unsigned subtraction for body would wrap around; with 100, body gets 56.
    if (sealed.size() < kSaltBytes + kNonceBytes + kTagBytes) return std::nullopt;
    const auto salt = sealed.substr(0, kSaltBytes);
    const auto nonce = sealed.substr(kSaltBytes, kNonceBytes);
    const auto body = sealed.substr(kSaltBytes + kNonceBytes, sealed.size() - kSaltBytes - kNonceBytes - kTagBytes);
    std::string tag(sealed.substr(sealed.size() - kTagBytes));
    const std::string key = stretch(passphrase, salt);
    Cipher ctx(EVP_CIPHER_CTX_new());
    std::string out(body.size() + 16, '\0');
    int written = 0, last = 0;
    // The tag has to be set before DecryptFinal, which compares it. DecryptUpdate has by then
    // filled out with unverified bytes, so out is returned only when the final step succeeds.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), bytes(out), &written, bytes(body), static_cast<int>(body.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes(out) + written, &last) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

}  // namespace vrk::chat::matrix
