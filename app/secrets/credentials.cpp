/*
 * Converts mailbox credentials between the two-way variant and tagged JSON, and moves that JSON in
 * and out of the vault. Writing puts "kind" first and then the fields of the held variant. Reading
 * takes the tag, decodes the same JSON value through the matching body record and unwraps it. The
 * tag names and field keys appear on both sides and must stay equal, or stored secrets no longer
 * decode.
 */
#include "app/secrets/credentials.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/text/unicode.hpp"

namespace vrk::secrets {
namespace {

// The variants' bodies as records, so that their fields read like any record's:
// unknown keys (the tag among them) skipped, the first missing field named.
struct AppPasswordBody {
    static constexpr std::string_view kDecodingName = "AppPassword";
    AppPassword value;
    void read(json::RecordReader& r) { r.required("password", value.password); }
};

// A missing "refreshToken" is accepted, while "accessToken" and "expiresAt" must be present.
struct TokensBody {
    static constexpr std::string_view kDecodingName = "Tokens";
    Tokens value;
    void read(json::RecordReader& r) {
        r.required("accessToken", value.access_token)
            .optional("refreshToken", value.refresh_token)
            .required("expiresAt", value.expires_at);
    }
};

}  // namespace

std::string credentials_key(mail::MailProvider provider, std::string_view email) {
    return std::string(mail::mail_provider_name(provider)) + ":" + text::to_lower(text::trim(email));
}

std::string credentials_json(const Credentials& credentials) {
    json::Writer w;
    w.begin_object();
    if (const auto* password = std::get_if<AppPassword>(&credentials)) {
        w.field("kind", "app_password").field("password", password->password);
    } else {
        // Relies on there being just two variants: std::get throws if the value holds neither, so
        // a third one needs its own branch.
        const auto& tokens = std::get<Tokens>(credentials);
        w.field("kind", "o_auth")
            .field("accessToken", tokens.access_token)
            .field("refreshToken", tokens.refresh_token)
            .field("expiresAt", tokens.expires_at);
    }
    w.end_object();
    return w.take();
}

Result<Credentials> read_credentials(std::string_view text) {
    VRK_TRY_ASSIGN(json::Value value, json::parse_strict(text));
    // The tag is looked up wherever it stands, the last member included.
    VRK_TRY_ASSIGN(std::string kind, json::read_variant_tag(value, "Credentials", "kind", {"app_password", "o_auth"}));
    // Whatever is not "app_password" is taken for "o_auth" below; a name added to the tag list
    // needs a branch of its own here.
    if (kind == "app_password") {
        VRK_TRY_ASSIGN(AppPasswordBody body, json::read_record<AppPasswordBody>(value));
        return Credentials(std::move(body.value));
    }
    VRK_TRY_ASSIGN(TokensBody body, json::read_record<TokensBody>(value));
    return Credentials(std::move(body.value));
}

// The reader is passed explicitly because Credentials is a std::variant and cannot carry a read
// method of its own.
Result<std::optional<Credentials>> vault_get_credentials(Vault& vault, const std::string& key) {
    return vault.get<Credentials>(key, read_credentials);
}

Status vault_put_credentials(Vault& vault, const std::string& key, const Credentials& credentials) {
    return vault.put_text(key, credentials_json(credentials));
}

}  // namespace vrk::secrets
