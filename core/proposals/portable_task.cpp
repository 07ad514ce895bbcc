/*
 * Turns one row of `tasks` into a form free of local row ids and writes that form as JSON.
 * read_portable_task loads the row, settles its source first and only then passes the columns to
 * task_origin_from_row, which picks the reference, the message and the mailbox by that source.
 * write_json works on the finished task alone and needs no database.
 */
#include "core/proposals/portable_task.hpp"

#include <array>
#include <string_view>

#include "core/json/writer.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/store/connection.hpp"
#include "core/text/unicode.hpp"

namespace vrk::proposals {
namespace {

// A source missing here is rewritten by read_portable_task before the origin is made, so a new one
// needs an entry here and, if it has a reference, a branch in task_origin_from_row.
constexpr std::array<std::string_view, 6> kSources = {"mail", "chat", "manual", "meeting", "telegram", "assistant"};

bool is_known_source(std::string_view source) {
    for (const auto known : kSources)
        if (source == known) return true;
    return false;
}

}  // namespace

void write_json(json::Writer& w, const PortableTask& task) {
    w.begin_object()
        .field("kind", task.kind)
        .field("title", task.title)
        .field("due", task.due)
        .field("who", task.who)
        .field("status", task.status)
        .field("doneAt", task.done_at)
        .field("remindAt", task.remind_at)
        .field("position", task.position)
        .field("whoEmail", task.who_email)
        .field("remindMe", task.remind_me)
        .field("remindThem", task.remind_them)
        .field("source", task.source);
    // Left out rather than written as null, unlike the absent times above.
    if (task.origin) w.field("origin", *task.origin);
    w.end_object();
}

// Branches on row.source, which must already be normalised: a text that matches no branch is
// treated like a task made by hand and loses its reference.
std::optional<TaskOrigin> task_origin_from_row(const TaskOriginColumns& row) {
    const std::string account_box = mail::email_after_colon(row.account_id);
    const std::string stored_box = text::to_lower(row.origin_box);
    // The linked account decides the mailbox; the stored origin_box, lower-cased, only stands in
    // when the account id yields no address.
    const std::string own_box = account_box.empty() ? stored_box : account_box;
    TaskOrigin origin{.mailbox = own_box, .ref = {}, .msg = {}, .title = row.source_title, .quote = row.quote};
    if (row.source == "mail") {
        // Falls back to the Message-ID of the linked letter, and to an empty reference when there
        // is neither.
        origin.ref = !row.source_ref.empty() ? row.source_ref : row.letter_message_id.value_or("");
    } else if (row.source == "chat") {
        // A chat reference may carry the account it was made in: "<account>|<chat>".
        const auto bar = row.source_ref.find('|');
        // Only the part after the first bar is kept: "<account>|77" gives "77", and a plain "77"
        // stays as it is.
        origin.ref = bar == std::string::npos ? row.source_ref : row.source_ref.substr(bar + 1);
        // The account inside the reference is consulted only when the row's own account gave no
        // address; if it gives none either, stored_box is used.
        if (account_box.empty() && bar != std::string::npos) {
            const std::string ref_box = mail::email_after_colon(std::string_view(row.source_ref).substr(0, bar));
            origin.mailbox = ref_box.empty() ? stored_box : ref_box;
        }
        origin.msg = row.source_msg;
    } else if (row.source == "meeting") {
        origin.ref = row.source_ref;
        origin.msg = row.source_msg;
    } else if (row.source == "telegram") {
        origin.mailbox.clear();  // a Telegram chat belongs to no mailbox
        origin.ref = row.source_ref;
        origin.msg = row.source_msg;
    } else if (origin.mailbox.empty() && origin.title.empty() && origin.quote.empty()) {
        // All three must be empty. A manual task with just a title still gets an origin, with an
        // empty ref and msg.
        return std::nullopt;  // made by hand or by the assistant, tied to nothing
    }
    return origin;
}

// The subquery swaps the local message_id for the letter's own Message-ID. The lambda reads
// columns by position, so the SELECT list and the indexes must change together.
Result<std::optional<PortableTask>> read_portable_task(store::Connection& conn, std::int64_t id) {
    VRK_TRY_ASSIGN(auto rows,
                   conn.query_rows(
                       "SELECT kind,title,due,who,status,done_at,remind_at,position,who_email,remind_me,remind_them,"
                       "source,COALESCE(account_id,''),source_ref,source_msg,source_title,quote,origin_box,"
                       "message_id IS NOT NULL,(SELECT m.message_id FROM messages m WHERE m.id=tasks.message_id) "
                       "FROM tasks WHERE id=?1 AND sync_local=0",
                       {id}, [](const store::Row& r) {
                           PortableTask task{.kind = r.text(0),
                                             .title = r.text(1),
                                             .due = r.opt_integer(2),
                                             .who = r.text(3),
                                             .status = r.text(4),
                                             .done_at = r.opt_integer(5),
                                             .remind_at = r.opt_integer(6),
                                             .position = r.real(7),
                                             .who_email = r.text(8),
                                             .remind_me = r.flag(9),
                                             .remind_them = r.flag(10),
                                             .source = r.text(11),
                                             .origin = std::nullopt};
                           // True for a row that links a letter even if that letter is no longer
                           // in `messages`; column 19 is null then.
                           const bool has_letter = r.flag(18);
                           // Must come before the origin is made, since the origin branches on the
                           // source: an unknown source with a linked letter becomes "mail" and so
                           // can take the Message-ID as its reference.
                           if (!is_known_source(task.source)) task.source = has_letter ? "mail" : "manual";
                           task.origin = task_origin_from_row({.source = task.source,
                                                               .account_id = r.text(12),
                                                               .source_ref = r.text(13),
                                                               .source_msg = r.text(14),
                                                               .source_title = r.text(15),
                                                               .quote = r.text(16),
                                                               .origin_box = r.text(17),
                                                               .letter_message_id = r.opt_text(19)});
                           return task;
                       }));
    // An unknown id or a task kept on this device is a success without a value, not an error.
    if (rows.empty()) return std::optional<PortableTask>();
    return std::optional<PortableTask>(std::move(rows.front()));
}

}  // namespace vrk::proposals
