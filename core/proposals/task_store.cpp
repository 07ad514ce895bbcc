#include "core/proposals/task_store.hpp"

#include "core/mail/analysis/mail_activity.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"
#include "core/trash/trash_put.hpp"

namespace vrk::proposals {
namespace {

// Long enough for any passage a user marks; the rest of a whole letter would
// only weigh down the board and every device the task is synced to.
constexpr std::size_t kQuoteChars = 4000;

// The stored reminder is compared before the statement replaces it (IS, so
// that no reminder equals no reminder): only a new time fires again.
constexpr const char* kEditSql =
    "UPDATE tasks SET kind = ?2, title = ?3, due = ?4, who = ?5,\n"
    "    notified = CASE WHEN remind_at IS ?6 THEN notified ELSE 0 END,\n"
    "    notified_at = CASE WHEN remind_at IS ?6 THEN notified_at ELSE NULL END,\n"
    "    remind_at = ?6, who_email = ?7, remind_me = ?8, remind_them = ?9\n"
    "    WHERE id = ?1";

}  // namespace

Result<std::int64_t> save_task(store::Store& store, std::optional<std::int64_t> id, const TaskFields& f,
                               std::int64_t now) {
    auto conn = store.lock();
    if (id) {
        VRK_TRY(conn->execute(kEditSql, {*id, f.kind, f.title, f.due, f.who, f.remind_at, f.who_email,
                                         f.remind_me ? 1 : 0, f.remind_them ? 1 : 0}));
        return *id;
    }
    // Done tasks count too: one order runs through every column and status, so a
    // task reopened later still comes after the new one.
    VRK_TRY_ASSIGN(const double position, conn->query_row("SELECT COALESCE(MIN(position), 0) - 1 FROM tasks", {},
                                                          [](const store::Row& r) { return r.real(0); }));
    VRK_TRY(
        conn->execute("INSERT INTO tasks (kind, title, due, who, created_at, position, remind_at, who_email, "
                      "remind_me, remind_them, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                      {f.kind, f.title, f.due, f.who, now, position, f.remind_at, f.who_email, f.remind_me ? 1 : 0,
                       f.remind_them ? 1 : 0, f.source}));
    return conn->last_insert_rowid();
}

Status update_task_state(store::Store& store, std::int64_t id, const std::string& column, double position,
                         std::int64_t now) {
    const bool done = column == "done";
    auto conn = store.lock();
    VRK_TRY(conn->execute(
        "UPDATE tasks SET kind = COALESCE(?2, kind), status = ?3, position = ?4,\n"
        "    done_at = CASE WHEN ?3 = 'done' THEN COALESCE(done_at, ?5) ELSE NULL END WHERE id = ?1",
        {id, done ? store::SqlParam(nullptr) : store::SqlParam(column), done ? "done" : "open", position, now}));
    return {};
}

Status link_task_to_message(store::Store& store, std::int64_t task_id, std::int64_t message_id,
                            const std::string& quote) {
    const std::string_view cut = text::prefix_chars(quote, kQuoteChars);
    auto conn = store.lock();
    VRK_TRY_ASSIGN(const auto changed,
                   conn->execute("UPDATE tasks SET source = 'mail', message_id = m.id, account_id = m.account_id,\n"
                                 "    source_ref = COALESCE(m.message_id, ''),\n"
                                 "    quote = CASE WHEN ?3 = '' THEN tasks.quote ELSE ?3 END\n"
                                 "    FROM (SELECT id, account_id, message_id FROM messages WHERE id = ?2) AS m\n"
                                 "    WHERE tasks.id = ?1",
                                 {task_id, message_id, cut}));
    if (changed == 0) return CoreError::not_found("письмо");
    return {};
}

Status delete_task(store::Store& store, std::int64_t id, std::int64_t now) {
    auto conn = store.lock();
    struct Label {
        std::string title;
        std::optional<std::int64_t> due;
        std::string account_id;
    };
    auto label = conn->query_row("SELECT title, due, COALESCE(account_id, '') FROM tasks WHERE id = ?1", {id},
                                 [](const store::Row& r) {
                                     return Label{r.text(0), r.opt_integer(1), r.text(2)};
                                 });
    if (!label) {
        if (store::is_no_row(label.error())) return {};
        return std::move(label).error();
    }
    // The filing must come first: it reads the task's sync entry, which the
    // delete trigger detaches. One savepoint, so the task is never both on the
    // board and in the trash, nor in neither.
    VRK_TRY_ASSIGN(auto step, store::Savepoint::begin(*conn));
    const std::string detail = label->due ? "срок " + mail::format_ddmmyyyy(*label->due) : std::string();
    VRK_TRY(
        trash::trash_put(*conn, "task", label->title, detail, label->account_id, {{"tasks", "id = ?1", {id}}}, now));
    VRK_TRY(conn->execute("DELETE FROM tasks WHERE id = ?1", {id}));
    return step.release();
}

}  // namespace vrk::proposals
