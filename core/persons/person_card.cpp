/*
 * Settles which card is meant, then fills a PersonCard step by step from that card's addresses and
 * name. The card has to come first, because the figures, hints, letters, tasks, dossier mark and
 * directory entry are all looked up with it. The JSON writer at the end of the chain puts the
 * parts out under fixed keys, leaving most of them to the writers of their own types.
 */
#include "core/persons/person_card.hpp"

#include <algorithm>

#include "core/json/writer.hpp"
#include "core/mail/letters/letter_list.hpp"
#include "core/persons/card_refresh.hpp"
#include "core/persons/dossier_circle.hpp"
#include "core/store/store.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {

namespace {

// Per address and direction; the card shows the twelve newest of all of them.
constexpr std::int64_t kLettersPerQuery = 8;
constexpr std::size_t kRecentLetters = 12;
// In characters: a first name shorter than this is not searched for in tasks.
constexpr std::size_t kShortestTaskName = 3;

Result<Person> requested_card(store::Store& store, const CardRequest& request, std::int64_t now) {
    // An id of 0 or below counts as not given and lets the address decide. An id above 0 that has
    // no card ends in the not-found answer, even when an address came with it.
    if (request.id && *request.id > 0) {
        VRK_TRY_ASSIGN(auto card, person(store, *request.id));
        if (card) return std::move(*card);
    } else if (request.email && !text::trim(*request.email).empty()) {
        // A blank address names nobody; a card made for it would hold "" as an address.
        return ensure_person(store, *request.email, now);
    }
    return CoreError::not_found("досье");
}

// Asks twice per address, for letters from it and for sent letters to it, then merges the answers.
// A card with two addresses makes four queries and has at most 4 × 8 = 32 candidates for the
// twelve places.
Result<std::vector<mail::MessageSummary>> recent_letters(store::Store& store, const Person& card,
                                                         const std::vector<std::string>& accounts) {
    std::vector<mail::MessageSummary> letters;
    const auto add = [&](mail::MessageQuery query) -> Status {
        query.threads = true;
        query.limit = kLettersPerQuery;
        query.sort = mail::Sort::DateDesc;
        VRK_TRY_ASSIGN(auto page, mail::query_messages(store, query));
        for (auto& item : page.items) letters.push_back(std::move(item));
        return {};
    };
    for (const auto& email : card.emails) {
        mail::MessageQuery from;
        from.sender = email;
        if (!accounts.empty()) from.account_ids = accounts;
        VRK_TRY(add(std::move(from)));
        // What the user wrote to the person counts from any of his mailboxes.
        mail::MessageQuery to;
        to.folder = "sent";
        to.recipient = email;
        VRK_TRY(add(std::move(to)));
    }
    // Has to precede the cut below, which takes letters from the front. Letters of equal date stay
    // in the order of the queries.
    std::ranges::stable_sort(letters, std::ranges::greater{}, &mail::MessageSummary::date);
    std::vector<mail::MessageSummary> once;
    for (auto& letter : letters) {
        if (once.size() == kRecentLetters) break;
        // One letter can answer several queries, for instance when it was sent to two addresses of
        // the same person; its id lets it in once.
        if (std::ranges::none_of(once, [&](const mail::MessageSummary& m) { return m.id == letter.id; }))
            once.push_back(std::move(letter));
    }
    return once;
}

// A task belongs to the person when its address is one of the card's, or when its name text
// contains the first word of the card's name. With "Анна" the text "анна" is searched for; "Ян"
// has two characters, so such a card is matched by address alone.
Result<std::vector<proposals::TaskDto>> open_tasks_of(store::Store& store, const Person& card) {
    VRK_TRY_ASSIGN(auto all, proposals::list_tasks(store));
    const auto words = text::white_space_pieces(card.name);
    const std::string first = words.empty() ? std::string() : text::to_lower(words.front());
    // Also covers a card without a name: an empty first word would be found in any text and would
    // claim every open task.
    const bool by_name = text::char_count(first) >= kShortestTaskName;
    std::vector<proposals::TaskDto> tasks;
    for (auto& task : all) {
        if (task.status != "open") continue;
        const bool by_address = std::ranges::any_of(
            card.emails, [&](const std::string& e) { return text::equal_ignoring_ascii_case(task.who_email, e); });
        if (by_address || (by_name && text::to_lower(task.who).find(first) != std::string::npos))
            tasks.push_back(std::move(task));
    }
    return tasks;
}

}  // namespace

void write_json(json::Writer& w, const PersonCard& card) {
    w.begin_object().key("person");
    write_json(w, card.person);
    w.key("stats");
    write_json(w, card.stats);
    w.key("hints").begin_array();
    for (const auto& h : card.hints) write_json(w, h);
    w.end_array().key("recent");
    mail::serialize_message_summaries(w, card.recent);
    w.key("tasks").begin_array();
    for (const auto& t : card.tasks) proposals::write_json(w, t);
    w.end_array().key("directory");
    // The key is written either way, with null for a person who is not in the directory.
    if (card.directory) write_json(w, *card.directory);
    else w.null();
    w.end_object();
}

Result<PersonCard> person_card(store::Store& store, const CardRequest& request, std::int64_t now) {
    PersonCard out;
    VRK_TRY_ASSIGN(out.person, requested_card(store, request, now));
    // The refresh gets a copy, so the steps below keep working with the name and addresses first
    // read, whatever it changes.
    Person refreshed = out.person;
    (void)refresh_person_from_contacts(store, refreshed);
    VRK_TRY_ASSIGN(out.stats, person_mail_stats(store, out.person.emails, out.person.name, request.accounts, now));
    VRK_TRY_ASSIGN(out.hints, same_name_candidates(store, out.person));
    VRK_TRY_ASSIGN(out.recent, recent_letters(store, out.person, request.accounts));
    VRK_TRY_ASSIGN(out.tasks, open_tasks_of(store, out.person));
    // Replaces the mark read from the stored row with the answer for the mailboxes of this
    // request.
    VRK_TRY_ASSIGN(out.person.curated, in_dossier_scope(store, out.person, request.accounts, now));
    VRK_TRY_ASSIGN(out.directory, directory_person_of_any(store, out.person.emails));
    return out;
}

}  // namespace vrk::persons
