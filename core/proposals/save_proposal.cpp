// Each step of a save takes the lock on its own: the duplicate search, the event
// collision, the fingerprint lookup and the write. Only the last step writes.
#include "core/proposals/save_proposal.hpp"

#include <unicode/utf8.h>

#include "core/store/store.hpp"
#include "core/text/unicode.hpp"
#include "core/text/words.hpp"

namespace vrk::proposals {
namespace {

// A timed meeting proposal within 20 minutes of an existing event (of any
// account, hidden ones included) would only double-book the user.
constexpr const char* kEventCollisionSql =
    "SELECT EXISTS (SELECT 1 FROM events WHERE status != 'cancelled' AND ABS(start - ?1) <= 1200)";
// Counts kept characters, not bytes: 48 Cyrillic letters take 96 bytes of UTF-8. Changing it would
// change the fingerprint of longer titles, so rows already stored for them would no longer be
// found.
constexpr std::size_t kDocKeyChars = 48;

// The letter's thread key; a letter that is gone, or a failed read, gives none:
// the proposal is still worth saving, it only loses the conversation check.
std::string letter_thread_key(store::Store& store, std::int64_t message_id) {
    auto conn = store.lock();
    // A NULL thread_key reads as empty text, the same answer as for a letter that is not stored.
    auto key = conn->query_row("SELECT COALESCE(thread_key, '') FROM messages WHERE id = ?1", {message_id},
                               [](const store::Row& r) { return r.text(0); });
    return key ? std::move(*key) : std::string();
}

// The first letters and digits of a title, lower-cased.
std::string doc_title_key(std::string_view title) {
    std::string kept;
    std::size_t count = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(title.data());
    const auto size = static_cast<int32_t>(title.size());
    for (int32_t i = 0; i < size && count < kDocKeyChars;) {
        // U8_NEXT moves i past the whole character, so its start is kept here to copy all its
        // bytes from the title.
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(bytes, i, size, c);
        // U8_NEXT gives a negative value for malformed UTF-8. Such bytes, spaces and punctuation
        // are dropped without using up the limit: "Счёт 5, май" ends as "счёт5май", eight
        // characters counted.
        if (c < 0 || !text::is_word_char(static_cast<char32_t>(c))) continue;
        kept.append(title.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(i - at)));
        ++count;
    }
    // Lower-casing comes after the cut, so the limit applies to the title's own characters.
    return text::to_lower(kept);
}

// Fills what both letter savers have in common. The origin texts stay empty, and each caller must
// still set the kind, title, quote, start and the fields that go with them.
NewProposal from_letter(const std::string& account_id, std::int64_t message_id, std::string fingerprint,
                        std::string thread_key) {
    NewProposal p;
    p.account_id = account_id;
    p.message_id = message_id;
    p.fingerprint = std::move(fingerprint);
    p.thread_key = std::move(thread_key);
    p.source = "model";
    return p;
}

}  // namespace

// The checks run in a fixed order and the first hit returns, so the outcome names only one reason:
// a meeting that repeats a stored proposal and also collides with an event is Duplicate, not
// TimeTaken. Each hold of the lock ends with its block or return before the next step locks again,
// so holds never nest here.
Result<ProposalSaveOutcome> save_proposal(store::Store& store, const NewProposal& p, std::int64_t now) {
    using Kind = ProposalSaveOutcome::Kind;
    {
        auto conn = store.lock();
        // The search gets the day of the start, not its exact second, along with the texts and the
        // conversation key.
        const ProposalLookup lookup{p.account_id, proposal_day(p.start), p.kind, p.title, p.quote, p.thread_key};
        VRK_TRY_ASSIGN(auto match, find_duplicate_proposal(*conn, lookup));
        if (match) return ProposalSaveOutcome{Kind::Duplicate, std::move(match)};
    }
    // Without a time of day the start says nothing about the hour, so only timed meetings are
    // compared with events.
    if (p.kind == "meeting" && p.has_time) {
        auto conn = store.lock();
        // The limit is inclusive: with an event at 36000, a meeting at 37200 is 1200 seconds away
        // and is dropped, while one at 37201 goes on.
        VRK_TRY_ASSIGN(const bool taken,
                       conn->query_row(kEventCollisionSql, {p.start}, [](const store::Row& r) { return r.flag(0); }));
        if (taken) return ProposalSaveOutcome{Kind::TimeTaken, std::nullopt};
    }
    std::optional<std::string> stored_status;
    {
        auto conn = store.lock();
        // Collecting rows makes an unknown fingerprint an empty list rather than an error. The
        // fingerprint is unique, so the first row is the only one.
        VRK_TRY_ASSIGN(
            auto statuses,
            store::collect_string_rows(*conn, "SELECT status FROM proposals WHERE fingerprint = ?1", {p.fingerprint}));
        if (!statuses.empty()) stored_status = std::move(statuses.front());
    }
    if (stored_status) {
        // A proposal that lapsed or was folded into another is offered afresh when
        // found again; one the user answered stays answered.
        if (*stored_status != "expired" && *stored_status != "duplicate")
            return ProposalSaveOutcome{Kind::Known, std::nullopt};
        auto conn = store.lock();
        // Renews the row in place, so its id, account, letter, kind, source, origin_ref and
        // origin_title stay as first stored. Values bind by number: the fingerprint is ?1 although
        // the statement uses it last.
        VRK_TRY(conn->execute(
            "UPDATE proposals SET status = 'new', title = ?2, quote = ?3, start = ?4, has_time = ?5, "
            "who = ?6, dated = ?7, created_at = ?8, origin_msg = ?9 WHERE fingerprint = ?1",
            {p.fingerprint, p.title, p.quote, p.start, p.has_time ? 1 : 0, p.who, p.dated ? 1 : 0, now, p.origin_msg}));
        return ProposalSaveOutcome{Kind::Saved, std::nullopt};
    }
    auto conn = store.lock();
    // No status is named, so a new row takes the column's default. The order of the values must
    // follow the column list, where created_at (?11) stands between source and dated.
    VRK_TRY(conn->execute(
        "INSERT INTO proposals (fingerprint, account_id, message_id, kind, quote, title, start, has_time, who, source, "
        "created_at, dated, origin_ref, origin_title, origin_msg) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
        {p.fingerprint, p.account_id, p.message_id, p.kind, p.quote, p.title, p.start, p.has_time ? 1 : 0, p.who,
         p.source, now, p.dated ? 1 : 0, p.origin_ref, p.origin_title, p.origin_msg}));
    return ProposalSaveOutcome{Kind::Saved, std::nullopt};
}

Result<ProposalSaveOutcome> save_model_proposal(store::Store& store, const std::string& account_id,
                                                const LetterFind& find, std::int64_t now) {
    // For a meeting in letter 42 this starts "42:m:meeting:" and ends with the day. The title is
    // not part of it, so two meetings found in one letter for the same day share a fingerprint and
    // the second never gets a row of its own.
    std::string fingerprint =
        std::to_string(find.message_id) + ":m:" + find.kind + ":" + std::to_string(proposal_day(find.start));
    // The thread key is read under its own short hold of the lock, which is over before
    // save_proposal takes the lock.
    NewProposal p =
        from_letter(account_id, find.message_id, std::move(fingerprint), letter_thread_key(store, find.message_id));
    p.kind = find.kind;
    p.title = find.title;
    p.quote = find.quote;
    p.start = find.start;
    p.has_time = find.has_time;
    p.who = find.who;
    p.dated = find.dated;
    return save_proposal(store, p, now);
}

Result<ProposalSaveOutcome> save_letter_doc_proposal(store::Store& store, const std::string& account_id,
                                                     std::int64_t message_id, const std::string& kind,
                                                     const std::string& title, const std::string& quote,
                                                     std::int64_t start, bool dated, const std::string& who,
                                                     std::int64_t now) {
    // The title key lets one document give several obligations of the same kind and day. Titles
    // that differ only in case, spaces or punctuation still meet: "Сдать отчёт" and "сдать отчёт!"
    // both end in "сдатьотчёт".
    std::string fingerprint = std::to_string(message_id) + ":doc:" + kind + ":" + std::to_string(proposal_day(start)) +
                              ":" + doc_title_key(title);
    NewProposal p = from_letter(account_id, message_id, std::move(fingerprint), letter_thread_key(store, message_id));
    p.kind = kind;
    p.title = title;
    p.quote = quote;
    p.start = start;
    // This also means the event collision check is skipped, whatever the kind.
    p.has_time = false;
    p.who = who;
    p.dated = dated;
    return save_proposal(store, p, now);
}

}  // namespace vrk::proposals
