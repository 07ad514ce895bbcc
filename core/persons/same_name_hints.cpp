/*
 * Looks in the store for contacts and cards that may belong to the person on a given card. Three
 * searches run in turn on one locked connection: the whole name, then name stems shared with other
 * cards, then the surname inside an address. They append to one list and check it before adding,
 * so the earlier search decides which reason an address is shown with. Length checks stop short
 * names and surnames before they can match half the contacts.
 */
#include "core/persons/same_name_hints.hpp"

#include <algorithm>

#include "core/json/writer.hpp"
#include "core/persons/name_match.hpp"
#include "core/store/partial_scan.hpp"
#include "core/store/store.hpp"
#include "core/text/transliteration.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {

namespace {

// Shorter names ("Ян", "Анна") are shared by too many people to hint anything.
constexpr std::size_t kShortestName = 5;
constexpr std::size_t kShortestSurname = 5;
// A separate card needs this many shared stems (given name and surname, say).
constexpr std::size_t kSharedStems = 2;

bool listed(const std::vector<PersonHint>& hints, std::string_view email) {
    return std::ranges::any_of(hints, [&](const PersonHint& h) { return h.email == email; });
}

// Contacts the user exchanged letters with, outside the card, by a condition
// on their address or name bound to ?1.
Status contact_hints(store::Connection& conn, std::string_view condition, std::string_view value, std::int64_t card,
                     const char* why, std::vector<PersonHint>& hints) {
    // The condition is spliced into the SQL as it stands, so it must be fixed text from the code;
    // only the value and the card id are bound. The limit of five applies before the duplicate
    // check below, so a search can add fewer than five hints even when more contacts match.
    const std::string sql = "SELECT email, name FROM contacts WHERE " + std::string(condition) +
                            " AND email NOT IN (SELECT email FROM person_emails WHERE person_id = ?2)"
                            " AND (received > 0 OR sent > 0) LIMIT 5";
    std::vector<PersonHint> found;
    const store::SqlParam params[] = {value, card};
    VRK_TRY(store::partial_scan(conn, sql, params,
                                [&](const store::Row& r) { found.push_back({r.text(0), r.text(1), why, std::nullopt}); }));
    for (auto& hint : found)
        if (!listed(hints, hint.email)) hints.push_back(std::move(hint));
    return {};
}

Status separate_card_hints(store::Connection& conn, const Person& card, std::vector<PersonHint>& hints) {
    const auto mine = name_stems(card.name);
    // A name with one stem can never share two, so the scan of the other cards is skipped.
    if (mine.size() < kSharedStems) return {};
    std::vector<std::pair<std::int64_t, std::string>> others;
    const store::SqlParam id[] = {card.id};
    VRK_TRY(store::partial_scan(conn, "SELECT id, name FROM persons WHERE id != ?1", id,
                                [&](const store::Row& r) { others.emplace_back(r.integer(0), r.text(1)); }));
    for (const auto& [other, name] : others) {
        const auto theirs = name_stems(name);
        const auto shared = std::ranges::count_if(
            mine, [&](const std::string& stem) { return std::ranges::find(theirs, stem) != theirs.end(); });
        // The order of the stems does not matter: a card with the surname first matches one with
        // the given name first, as long as two stems are found on both.
        if (static_cast<std::size_t>(shared) < kSharedStems) continue;
        std::vector<std::string> emails;
        const store::SqlParam of[] = {other};
        VRK_TRY(store::partial_scan(conn, "SELECT email FROM person_emails WHERE person_id = ?1 ORDER BY email", of,
                                    [&](const store::Row& r) { emails.push_back(r.text(0)); }));
        const std::string first = emails.empty() ? std::string() : emails.front();
        if (listed(hints, first)) continue;
        // The addresses come sorted, so the one shown stays the same from call to call. With three
        // addresses the text is the first one followed by " +2"; with one it is the bare address.
        hints.push_back({emails.size() > 1 ? first + " +" + std::to_string(emails.size() - 1) : first, name,
                         kSeparateCard, other});
    }
    return {};
}

}  // namespace

void write_json(json::Writer& w, const PersonHint& h) {
    w.begin_object().field("email", h.email).field("name", h.name).field("why", h.why).field("personId", h.person_id).end_object();
}

Result<std::vector<PersonHint>> same_name_candidates(store::Store& store, const Person& card) {
    std::vector<PersonHint> hints;
    const std::string lower = text::to_lower(text::trim(card.name));
    if (text::char_count(lower) < kShortestName) return hints;
    auto conn = store.lock();
    VRK_TRY(contact_hints(*conn, "lower(name) = ?1", lower, card.id, kSameNameElsewhere, hints));
    VRK_TRY(separate_card_hints(*conn, card, hints));
    // The last word is taken for the surname, so a card written surname first is searched by its
    // given name or patronymic.
    const auto words = text::white_space_pieces(lower);
    if (words.empty() || text::char_count(words.back()) < kShortestSurname) return hints;
    const std::string latin = text::transliterate_ru(words.back());
    // The length is checked again after transliteration, because it is the Latin text that is
    // searched for anywhere inside an address, and a short piece would turn up in unrelated ones.
    if (latin.size() < kShortestSurname) return hints;
    VRK_TRY(contact_hints(*conn, "email LIKE '%' || ?1 || '%'", latin, card.id, kSurnameInAddress, hints));
    return hints;
}

}  // namespace vrk::persons
