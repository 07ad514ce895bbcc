/*
 * Turns the secret map into one text and back, and works out which entries that text occupies;
 * nothing here touches the store or keeps state. The two naming functions combine: number 2 under
 * "vault.bad" is "vault.bad-2", and piece 1 of that text is "vault.bad-2.1".
 */
#include "app/secrets/vault_text.hpp"

#include "core/json/strict_parse.hpp"
#include "core/json/writer.hpp"
#include "core/text/unicode.hpp"

namespace vrk::secrets {

std::string write_vault_text(const VaultMap& map) {
    json::Writer w;
    w.begin_object();
    for (const auto& [key, value] : map) w.field(key, value);
    w.end_object();
    return w.take();
}

std::optional<VaultMap> read_vault_text(std::string_view text) {
    if (text.empty()) return VaultMap{};
    auto parsed = json::parse_strict(text);
    if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
    VaultMap map;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (!it->is_string()) return std::nullopt;
        map.emplace(it.key(), it->get<std::string>());
    }
    return map;
}

std::vector<std::string> cut_into_chunks(std::string_view text, std::optional<std::size_t> chunk_chars) {
    // A limit of 0 counts as no limit, since empty pieces would never shorten the text and the
    // loop would not end.
    if (!chunk_chars || *chunk_chars == 0) return {std::string(text)};
    std::vector<std::string> chunks;
    // The body runs before the test, so an empty text still gives one empty piece. Five characters
    // with a limit of 2 give pieces of 2, 2 and 1.
    do {
        std::string_view piece = text::prefix_chars(text, *chunk_chars);
        chunks.emplace_back(piece);
        text.remove_prefix(piece.size());
    } while (!text.empty());
    return chunks;
}

std::string chunk_entry_name(std::string_view base, std::size_t index) {
    std::string name(base);
    if (index > 0) name += "." + std::to_string(index);
    return name;
}

std::string numbered_entry_name(std::string_view base, std::size_t number) {
    std::string name(base);
    if (number > 1) name += "-" + std::to_string(number);
    return name;
}

}  // namespace vrk::secrets
