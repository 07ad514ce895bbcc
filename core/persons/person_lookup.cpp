/*
 * Answers a query in two passes. The first scores the stored persons and gathers matching outside
 * names under one hold of the store lock; the second, with that lock released, turns the best
 * outside names into persons for the places strong matches leave. Both kinds then share one
 * candidate list, sorted by score and cut to the limit. The scanning block must close before the
 * second pass, because name_made_card takes the lock itself.
 */
#include "core/persons/person_lookup.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/persons/address_classes.hpp"
#include "core/persons/name_match.hpp"
#include "core/persons/owner_card.hpp"
#include "core/persons/person_name_scan.hpp"
#include "core/store/partial_scan.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"
#include "core/text/words.hpp"

namespace vrk::persons {
namespace {

// A match this good is a person the user most likely meant; outside names are
// only looked at to fill the places such matches leave.
constexpr int kStrongScore = 5;
// The most persons one look-up creates: a query must not fill the store.
constexpr std::size_t kMostCreated = 5;

// The directory wins over the address books, and they over the contacts.
constexpr std::string_view kOutsideNames[] = {
    "SELECT email, name FROM directory WHERE kind = 'person' AND name != ''",
    "SELECT email, name FROM book WHERE name != ''",
    "SELECT email, name FROM contacts WHERE name != ''",
};

// The score stays 0 for everybody when the query has no words.
struct Candidate {
    Person card;
    int score = 0;
};

// The address is held lower-cased, which the comparisons with stored addresses and with earlier
// sources rely on.
struct OutsideName {
    std::string email;
    std::string name;
    int score = 0;
};

// A card made from an address alone is named after it; the name the query
// matched is then the better one, and without it the next look-up by the same
// name would not find the card it made.
void name_made_card(store::Store& store, Person& card, const OutsideName& outside) {
    const std::string better(text::trim(outside.name));
    // The name must mirror each address of the card to be replaced. An empty address list would
    // pass this test too, so the caller fills in the address first.
    if (better.empty() || !std::ranges::all_of(card.emails, [&](const std::string& e) { return name_mirrors_address(card.name, e); }))
        return;
    auto conn = store.lock();
    // The card takes the new name only after the write succeeded, so the answer shows what is
    // stored.
    if (conn->execute("UPDATE persons SET name = ?2 WHERE id = ?1", {card.id, better})) card.name = better;
}

// Counts words, not occurrences, and finds them inside longer ones too. Both sides must already be
// in lower case.
int words_found_in(const std::vector<std::string>& words, std::string_view haystack) {
    return static_cast<int>(std::ranges::count_if(words, [&](const std::string& w) { return haystack.find(w) != std::string_view::npos; }));
}

// Stability matters: equal scores keep their order of arrival, which is latest change first for
// stored persons and source order for outside names.
void sort_by_score(auto& items) {
    std::ranges::stable_sort(items, std::ranges::greater{}, [](const auto& item) { return item.score; });
}

}  // namespace

Result<std::vector<PersonListEntry>> person_lookup(store::Store& store, std::string_view query, std::size_t limit,
                                                   std::int64_t now) {
    std::optional<std::int64_t> owner;
    if (auto own = owner_person(store, now)) owner = *own;
    const std::vector<std::string> words = text::split_address_tokens(text::fold(query)).collect();
    const std::string query_key = name_key(query);

    std::vector<Candidate> candidates;
    std::vector<OutsideName> outside;
    {
        auto conn = store.lock();
        std::unordered_map<std::int64_t, std::vector<std::string>> addresses;
        std::unordered_set<std::string> stored;
        VRK_TRY(store::partial_scan(*conn, "SELECT person_id, email FROM person_emails ORDER BY email", {},
                                    [&](const store::Row& r) {
                                        const auto id = r.integer(0);
                                        std::string email = r.text(1);
                                        // The lower-cased copy serves comparison; the card keeps
                                        // the address as it is spelled in the store.
                                        stored.insert(text::to_lower(email));
                                        addresses[id].push_back(std::move(email));
                                    }));
        std::vector<Person> cards;
        VRK_TRY(store::partial_scan(*conn, "SELECT " + std::string(kPersonColumns) + " FROM persons ORDER BY updated_at DESC",
                                    {}, [&](const store::Row& r) { cards.push_back(Person::from_row(r)); }));
        for (auto& card : cards) {
            // The owner's addresses are in `stored` by now, so an outside name with one of them is
            // passed over as well.
            if (owner && card.id == *owner) continue;
            if (auto found = addresses.find(card.id); found != addresses.end()) card.emails = std::move(found->second);
            // Without words each person but the owner is a candidate, and the order of the query,
            // latest change first, decides.
            if (words.empty()) {
                candidates.push_back({std::move(card), 0});
                continue;
            }
            // The spaces keep a query word from matching across the joint of two neighbouring
            // texts.
            std::string haystack = text::fold(card.org) + ' ';
            for (std::size_t i = 0; i < card.emails.size(); ++i) {
                if (i) haystack += ' ';
                haystack += text::to_lower(card.emails[i]);
            }
            // A person can be listed for the organisation or address alone: with nothing from the
            // name, one word found there gives 1, which is listed but not strong.
            const int score = name_match_score(words, query_key, card.name).score + words_found_in(words, haystack);
            if (score > 0) candidates.push_back({std::move(card), score});
        }
        if (!words.empty()) {
            for (const auto sql : kOutsideNames) {
                // A source that cannot be read only adds nothing.
                (void)store::partial_scan(*conn, sql, {}, [&](const store::Row& r) {
                    std::string email = text::to_lower(r.text(0));
                    const std::string name = r.text(1);
                    // The first source whose name matched keeps the address. A directory name that
                    // did not match is not recorded, so a book name for the same address still
                    // gets its chance.
                    if (stored.contains(email) ||
                        std::ranges::any_of(outside, [&](const OutsideName& o) { return o.email == email; }))
                        return;
                    const NameMatch match = name_match_score(words, query_key, name);
                    if (match.all_matched) outside.push_back({std::move(email), name, match.score});
                });
            }
            sort_by_score(outside);
        }
    }

    const auto strong = static_cast<std::size_t>(
        std::ranges::count_if(candidates, [](const Candidate& c) { return c.score >= kStrongScore; }));
    // With limit 8 and 6 strong matches, 2 names are tried; with limit 30 and 3 strong ones, 27
    // places are free but 5 is the most. The test against `limit` keeps the unsigned subtraction
    // from wrapping.
    const std::size_t tries = std::min({strong >= limit ? 0 : limit - strong, kMostCreated, outside.size()});
    for (std::size_t i = 0; i < tries; ++i) {
        auto made = ensure_person(store, outside[i].email, now);
        // A failed or skipped try is not made up for by the next name.
        if (!made) continue;
        // The address may lead to a card that is already a candidate; it must not appear twice.
        if ((owner && made->id == *owner) ||
            std::ranges::any_of(candidates, [&](const Candidate& c) { return c.card.id == made->id; }))
            continue;
        if (made->emails.empty()) made->emails.push_back(outside[i].email);
        name_made_card(store, *made, outside[i]);
        candidates.push_back({std::move(*made), outside[i].score});
    }

    // Persons made just now were appended last, so at equal scores they follow the stored ones.
    sort_by_score(candidates);
    std::vector<PersonListEntry> answer;
    for (auto& candidate : candidates) {
        if (answer.size() >= limit) break;
        PersonListEntry entry = list_entry_of(std::move(candidate.card));
        entry.in_dossier = true;
        answer.push_back(std::move(entry));
    }
    return answer;
}

}  // namespace vrk::persons
