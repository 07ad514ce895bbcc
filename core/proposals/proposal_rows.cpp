// The duplicate rule weighs the tests from the strongest evidence to the weakest:
// a long identical quote settles it whatever the kind or the day; titles and
// short quotes only count for the same kind of thing within a few days.
#include "core/proposals/proposal_rows.hpp"

#include "core/store/store.hpp"
#include "core/text/similarity.hpp"
#include "core/text/unicode.hpp"

namespace vrk::proposals {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
// A quote this long is specific enough to identify the passage on its own.
constexpr std::size_t kLongQuoteChars = 40;
// Past this many days apart only the quote tests can still match.
constexpr std::int64_t kNearDays = 4;

// The day distance uses the database's integer division, as the stored rows are
// compared by it.
constexpr const char* kCandidatesSql =
    "SELECT p.quote, p.title, p.kind, ABS(p.start / 86400 - ?2), p.id, p.status,\n"
    "    CASE WHEN p.message_id IS NULL AND p.origin_ref != '' THEN p.source || ':' || p.origin_ref\n"
    "    ELSE COALESCE(m.thread_key, '') END\n"
    "    FROM proposals p LEFT JOIN messages m ON m.id = p.message_id\n"
    "    WHERE p.account_id = ?1 AND ABS(p.start / 86400 - ?2) <= 45 ORDER BY p.id";

struct Candidate {
    std::string quote;
    std::string title;
    std::string kind;
    std::int64_t distance = 0;
    std::int64_t id = 0;
    std::string status;
    std::string thread_key;
};

// Waiting proposals always count; an answered one only blocks repeats from its
// own conversation, so the same request in a new thread is offered again.
bool eligible(const Candidate& c, const ProposalLookup& n) {
    if (c.status == "new") return true;
    return (c.status == "accepted" || c.status == "declined") && !n.thread_key.empty() && c.thread_key == n.thread_key;
}

bool repeats(const Candidate& c, const ProposalLookup& n) {
    if (!eligible(c, n)) return false;
    if (text::names_differ(c.title, n.title)) return false;
    if (text::char_count(n.quote) >= kLongQuoteChars && text::same_key(c.quote, n.quote)) return true;
    if ((c.kind == "meeting") != (n.kind == "meeting")) return false;
    if (!n.quote.empty() && text::same_key(c.quote, n.quote) && text::near_same_words(c.title, n.title)) return true;
    if (c.distance >= kNearDays) return false;
    if (!n.quote.empty() && text::word_overlap(c.quote, n.quote) && text::word_overlap(c.title, n.title)) return true;
    return text::same_key(c.title, n.title) || text::near_same_words(c.title, n.title);
}

}  // namespace

std::int64_t proposal_day(std::int64_t start) {
    const std::int64_t day = start / kSecondsPerDay;
    return (start % kSecondsPerDay < 0) ? day - 1 : day;
}

Result<std::optional<ProposalMatch>> find_duplicate_proposal(store::Connection& conn, const ProposalLookup& lookup) {
    VRK_TRY_ASSIGN(
        auto candidates, conn.query_rows(kCandidatesSql, {lookup.account_id, lookup.day}, [](const store::Row& r) {
            return Candidate{r.text(0), r.text(1), r.text(2), r.integer(3), r.integer(4), r.text(5), r.text(6)};
        }));
    for (auto& c : candidates)
        if (repeats(c, lookup)) return std::optional<ProposalMatch>(ProposalMatch{c.id, std::move(c.title), c.status});
    return std::optional<ProposalMatch>();
}

Status decline_proposal(store::Store& store, std::int64_t id) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE proposals SET status = 'declined' WHERE id = ?1", {id}));
    return {};
}

Status expire_new_proposals(store::Store& store) {
    auto conn = store.lock();
    return conn->exec_batch("UPDATE proposals SET status = 'expired' WHERE status = 'new'; DELETE FROM analyzed;");
}

}  // namespace vrk::proposals
