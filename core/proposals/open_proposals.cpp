#include "core/proposals/open_proposals.hpp"

#include "core/store/store.hpp"

namespace vrk::proposals {

Result<std::vector<OpenProposal>> list_open_proposals(store::Store& store, std::string_view status) {
    auto conn = store.lock();
    return conn->query_rows(
        "SELECT p.id, p.account_id, p.message_id, p.kind, p.quote, p.title, p.start, p.has_time, p.who, p.source, "
        "p.status, p.created_at, m.date, p.dated, p.origin_ref, p.origin_title "
        "FROM proposals p LEFT JOIN messages m ON m.id = p.message_id "
        "WHERE p.status = ?1 ORDER BY m.date IS NULL, m.date DESC, p.id DESC",
        {status}, [](const store::Row& r) {
            return OpenProposal{r.integer(0), r.text(1),  r.opt_integer(2), r.text(3),  r.text(4),
                                r.text(5),    r.integer(6), r.flag(7),      r.text(8),  r.text(9),
                                r.text(10),   r.integer(11), r.opt_integer(12), r.flag(13),
                                r.text(14),   r.text(15)};
        });
}

}  // namespace vrk::proposals
