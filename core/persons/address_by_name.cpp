/*
 * Turns recipient text into an address in up to three steps, each tried when the one before gave
 * no answer: the text itself, a scan of the cards by word stems, and the contacts of exactly that
 * name. Matching cards are collected before one is used, because whether a match is unique is
 * known only when the scan ends. The helpers get the open connection, so one lock covers the whole
 * search.
 */
#include "core/persons/address_by_name.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/persons/name_match.hpp"
#include "core/store/partial_scan.hpp"
#include "core/store/store.hpp"
#include "core/store/value_lookups.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {

namespace {

std::string without_brackets(std::string_view text) {
    // Trimming comes first, since the loops below stop at the first character that is not a
    // bracket.
    text = text::trim(text);
    while (!text.empty() && (text.front() == '<' || text.front() == '>')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '<' || text.back() == '>')) text.remove_suffix(1);
    return std::string(text);
}

struct Candidate {
    std::int64_t id = 0;
    std::string primary_email;
};

}  // namespace

Result<std::string> resolve_person_email(store::Store& store, std::string_view name) {
    const auto stems = name_stems(name);
    if (stems.empty() || name.find('@') != std::string_view::npos) return without_brackets(name);
    // One stem needs one hit and two need both; three still need only two, so a card may lack a
    // word of a longer name.
    const std::size_t need = std::min<std::size_t>(2, stems.size());

    auto conn = store.lock();
    std::vector<Candidate> matches;
    VRK_TRY(store::partial_scan(*conn, "SELECT id, name, primary_email FROM persons", {}, [&](const store::Row& r) {
        const auto own = name_stems(r.text(1));
        const auto shared = std::ranges::count_if(stems, [&](const std::string& s) { return std::ranges::count(own, s) > 0; });
        if (!own.empty() && static_cast<std::size_t>(shared) >= need) matches.push_back({r.integer(0), r.text(2)});
    }));
    if (matches.size() == 1) {
        if (!matches.front().primary_email.empty()) return matches.front().primary_email;
        VRK_TRY_ASSIGN(auto smallest, store::person_primary_email(*conn, matches.front().id));
        if (smallest) return std::move(*smallest);
    }
    // Among contacts of exactly that name the one written to most wins, then
    // the one that wrote most. SQLite's lower() folds Latin letters only.
    VRK_TRY_ASSIGN(auto contacts,
                   conn->query_rows("SELECT email FROM contacts WHERE lower(name) = lower(?1) "
                                    "ORDER BY sent DESC, received DESC LIMIT 1",
                                    {text::trim(name)}, [](const store::Row& r) { return r.text(0); }));
    // Finding nobody is a success with an empty text, so a caller has to test for it apart from
    // errors.
    return contacts.empty() ? std::string() : std::move(contacts.front());
}

}  // namespace vrk::persons
