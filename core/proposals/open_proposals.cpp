/*
 * Lists the proposals of one status for the page and writes each as JSON. The listing first lets
 * tidy_open_proposals bring the stored rows up to date, then reads them under the store's lock.
 */
#include "core/proposals/open_proposals.hpp"

#include "core/json/writer.hpp"
#include "core/proposals/proposal_upkeep.hpp"
#include "core/store/store.hpp"

namespace vrk::proposals {

void write_json(json::Writer& w, const ProposalDto& p) {
    w.begin_object()
        .field("id", p.id)
        .field("accountId", p.account_id)
        .field("messageId", p.message_id)
        .field("kind", p.kind)
        .field("quote", p.quote)
        .field("title", p.title)
        .field("start", p.start)
        .field("hasTime", p.has_time)
        .field("who", p.who)
        .field("source", p.source)
        .field("status", p.status)
        .field("dated", p.dated)
        .field("createdAt", p.created_at)
        .field("letterDate", p.letter_date)
        .field("originRef", p.origin_ref)
        .field("originTitle", p.origin_title)
        .field("originMsg", p.origin_msg)
        .field("originBox", p.origin_box)
        .end_object();
}

// An error from the tidying is returned at once and nothing is listed. The tidying takes the store
// itself and is finished before the connection is locked here.
Result<std::vector<ProposalDto>> list_open_proposals(store::Store& store, std::string_view status, std::int64_t now) {
    VRK_TRY(tidy_open_proposals(store, now));
    auto conn = store.lock();
    // The left join keeps proposals whose letter is not stored; their own creation time then
    // stands in for the letter's date, in the result and in the order. The id settles equal dates,
    // newest first.
    return conn->query_rows(
        "SELECT p.id, p.account_id, p.message_id, p.kind, p.quote, p.title, p.start, p.has_time, "
        "p.who, p.source,\n"
        "    p.status, p.dated, p.created_at, COALESCE(m.date, p.created_at), p.origin_ref, "
        "p.origin_title,\n"
        "    p.origin_msg, p.origin_box\n"
        "    FROM proposals p LEFT JOIN messages m ON m.id = p.message_id\n"
        "    WHERE p.status = ?1 ORDER BY COALESCE(m.date, p.created_at) DESC, p.id DESC",
        {status}, [](const store::Row& r) {
            // Columns are read by position: a change to the SELECT list must be matched here and
            // in the field order of ProposalDto. Only message_id is read as optional.
            return ProposalDto{r.integer(0),  r.text(1),     r.opt_integer(2), r.text(3),  r.text(4),  r.text(5),
                               r.integer(6),  r.flag(7),     r.text(8),        r.text(9),  r.text(10), r.flag(11),
                               r.integer(12), r.integer(13), r.text(14),       r.text(15), r.text(16), r.text(17)};
        });
}

}  // namespace vrk::proposals
