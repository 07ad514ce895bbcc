/*
 * Changes which person card an e-mail address belongs to. unite_emails chooses a target card and
 * calls assign_email for the addresses not on it; assign_email writes the link itself or, when
 * another card holds the address, hands over to merge_persons. Merging deletes the other card, so
 * a card id read earlier may be gone afterwards.
 */
#include "core/persons/address_binding.hpp"

#include <algorithm>
#include <optional>

#include "core/persons/person_cards.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {

namespace {

// The separator appears only between two non-empty parts: "vip " and "client" with ", " give "vip,
// client", while "vip " and "" give plain "vip".
std::string joined_trimmed(std::string_view first, std::string_view second, std::string_view separator) {
    std::string out(text::trim(first));
    const std::string_view more = text::trim(second);
    if (!out.empty() && !more.empty()) out += separator;
    out += more;
    return out;
}

}  // namespace

Status merge_persons(store::Store& store, std::int64_t into, std::int64_t from, std::int64_t now) {
    if (into == from) return {};
    VRK_TRY_ASSIGN(auto kept, person(store, into));
    VRK_TRY_ASSIGN(auto gone, person(store, from));
    if (!kept || !gone) return {};
    auto conn = store.lock();
    // A merge that stops half-way would leave one correspondent on two cards,
    // each with part of the addresses and dossiers: all of it or nothing.
    VRK_TRY_ASSIGN(auto transaction, store::Transaction::begin(*conn, store::Transaction::Kind::Immediate));
    VRK_TRY(conn->execute("UPDATE person_emails SET person_id = ?1 WHERE person_id = ?2", {into, from}));
    // Where both cards are in the same dossier, OR IGNORE keeps the row of `into` with its own
    // `at`; the row of `from` that was skipped goes with the DELETE below.
    VRK_TRY(conn->execute("INSERT OR IGNORE INTO dossier_members (person_id, account_id, at) "
                          "SELECT ?1, account_id, at FROM dossier_members WHERE person_id = ?2",
                          {into, from}));
    VRK_TRY(conn->execute("DELETE FROM dossier_members WHERE person_id = ?1", {from}));
    // The name is not in the list, so `into` keeps its own even when it is empty.
    VRK_TRY(conn->execute(
        "UPDATE persons SET notes = ?2, tags = ?3, category = CASE WHEN category = '' THEN ?4 ELSE category END,\n"
        "org = CASE WHEN org = '' THEN ?5 ELSE org END, role = CASE WHEN role = '' THEN ?6 ELSE role END, "
        "updated_at = ?7,\n"
        "primary_email = CASE WHEN primary_email = '' THEN ?8 ELSE primary_email END, curated = 1 WHERE id = ?1",
        {into, joined_trimmed(kept->notes, gone->notes, "\n"), joined_trimmed(kept->tags, gone->tags, ", "),
         gone->category, gone->org, gone->role, now, gone->primary_email}));
    VRK_TRY(conn->execute("DELETE FROM persons WHERE id = ?1", {from}));
    return transaction.commit();
}

Status assign_email(store::Store& store, std::int64_t person_id, std::string_view email, std::int64_t now) {
    const std::string address = text::to_lower(email);
    VRK_TRY_ASSIGN(auto owner, person_id_by_email(store, address));
    // The address needs no link of its own here: it is among the rows that merge_persons moves.
    if (owner && *owner != person_id) return merge_persons(store, person_id, *owner, now);
    {
        auto conn = store.lock();
        VRK_TRY(conn->execute("INSERT OR REPLACE INTO person_emails (email, person_id) VALUES (?1, ?2)",
                              {address, person_id}));
    }
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE persons SET curated = 1 WHERE id = ?1", {person_id}));
    return {};
}

Result<bool> unite_emails(store::Store& store, const std::vector<std::string>& emails, std::int64_t now) {
    struct Noted {
        std::string email;
        std::optional<std::int64_t> card;
    };
    std::vector<Noted> noted;
    for (const auto& email : emails) {
        std::string address = text::to_lower(text::trim(email));
        if (address.find('@') == std::string::npos) continue;
        VRK_TRY_ASSIGN(auto card, person_id_by_email(store, address));
        noted.push_back({std::move(address), card});
    }
    const auto first = std::ranges::find_if(noted, [](const Noted& n) { return n.card.has_value(); });
    if (first == noted.end()) return false;
    const std::int64_t target = *first->card;
    // An address without a card compares unequal to the target, so it still counts as work to do.
    if (std::ranges::all_of(noted, [&](const Noted& n) { return n.card == target; })) return false;
    // The noted cards may be out of date by now. With b on card 7 and c and d on card 9, the
    // target is 7: c merges card 9 into it, and for d assign_email looks the owner up again, finds
    // 7 and merely rewrites the link.
    for (const auto& n : noted)
        if (n.card != target) VRK_TRY(assign_email(store, target, n.email, now));
    return true;
}

Status remove_person_email(store::Store& store, std::string_view email) {
    auto conn = store.lock();
    // Lower-cased because assign_email stores addresses that way.
    VRK_TRY(conn->execute("DELETE FROM person_emails WHERE email = ?1", {text::to_lower(email)}));
    return {};
}

}  // namespace vrk::persons
