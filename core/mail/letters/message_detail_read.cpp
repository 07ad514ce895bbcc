#include "core/mail/letters/message_detail_read.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <utility>

#include "core/mail/analysis/message_alerts.hpp"
#include "core/store/store.hpp"

namespace vrk::mail {
namespace {

// The summary columns, then 10 to 16 (10, the attachment list once more, is not
// read), then the thread columns from 17, as for a letter standing for itself.
const std::string kDetailSql = std::string("SELECT ") + kSummaryColumnsSql +
                               ", m.attachments, m.to_addrs, m.body_text, m.attachments, m.body_html, m.full_loaded, "
                               "m.cc_addrs, 1, CASE WHEN m.seen THEN 0 ELSE 1 END, COALESCE(m.thread_key, '') "
                               "FROM messages m WHERE m.id = ?1";

struct DetailRow {
    MessageDetail detail;
    std::string attachments;
};

struct HeaderIds {
    std::optional<std::string> message_id;
    std::string refs;
};

}  // namespace

std::vector<std::string> split_references(std::string_view refs) {
    std::vector<std::string> out;
    std::string piece;
    const auto* bytes = reinterpret_cast<const uint8_t*>(refs.data());
    const auto size = static_cast<int32_t>(refs.size());
    for (int32_t i = 0; i < size;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, size, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            if (!piece.empty()) out.push_back(std::move(piece));
            piece.clear();
        } else {
            piece.append(refs.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
        }
    }
    if (!piece.empty()) out.push_back(std::move(piece));
    return out;
}

Result<MessageDetail> message_detail(store::Store& store, std::int64_t id) {
    std::vector<DetailRow> rows;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(rows, conn->query_rows(kDetailSql, {id}, [](const store::Row& r) {
            DetailRow row;
            row.detail.summary = MessageSummary::from_row(r, kDetailThreadColumns);
            row.detail.to = r.text(11);
            row.detail.body_text = r.text(12);
            row.attachments = r.text(13);
            row.detail.body_html = r.opt_text(14);
            row.detail.full_loaded = r.flag(15);
            row.detail.cc = r.text(16);
            return row;
        }));
    }
    if (rows.empty()) return CoreError::not_found("письмо " + std::to_string(id));
    MessageDetail detail = std::move(rows.front().detail);

    HeaderIds ids;
    {
        // A letter deleted since the first read is a storage failure here, not
        // "not found": the caller already saw it exist.
        auto conn = store.lock();
        VRK_TRY_ASSIGN(ids, conn->query_row("SELECT message_id, refs FROM messages WHERE id = ?1", {id},
                                            [](const store::Row& r) { return HeaderIds{r.opt_text(0), r.text(1)}; }));
    }
    detail.message_id = std::move(ids.message_id);
    detail.references = split_references(ids.refs);

    // A list written by an older release or damaged on disk must not keep the
    // letter from opening.
    auto attachments = AttachmentInfo::list_from_json(rows.front().attachments);
    if (attachments) detail.attachments = std::move(*attachments);

    VRK_TRY_ASSIGN(detail.alerts, message_alerts(store, id));
    return detail;
}

}  // namespace vrk::mail
