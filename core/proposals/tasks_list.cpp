/*
 * Reads the task board from the store and writes its tasks as JSON. Each row becomes a TaskDto,
 * with the order settled by the query, and the JSON writers turn that record into an object. A
 * separate check tells whether a task belongs to a selection of accounts.
 */
#include "core/proposals/tasks_list.hpp"

#include "core/json/writer.hpp"
#include "core/store/store.hpp"

namespace vrk::proposals {

// Writes the members without the braces, so a caller can put them into an object it has opened
// itself; write_json adds the braces for a plain task.
void write_task_members(json::Writer& w, const TaskDto& t) {
    w.field("id", t.id)
        .field("accountId", t.account_id)
        .field("kind", t.kind)
        .field("title", t.title)
        .field("due", t.due)
        .field("who", t.who)
        .field("messageId", t.message_id)
        .field("quote", t.quote)
        .field("status", t.status)
        .field("doneAt", t.done_at)
        .field("remindAt", t.remind_at)
        .field("position", t.position)
        .field("whoEmail", t.who_email)
        .field("notifiedAt", t.notified_at)
        .field("remindMe", t.remind_me)
        .field("remindThem", t.remind_them)
        .field("source", t.source)
        .field("sourceRef", t.source_ref)
        .field("sourceTitle", t.source_title)
        .field("sourceMsg", t.source_msg)
        .field("originBox", t.origin_box);
}

void write_json(json::Writer& w, const TaskDto& t) {
    w.begin_object();
    write_task_members(w, t);
    w.end_object();
}

Result<std::vector<TaskDto>> list_tasks(store::Store& store) {
    auto conn = store.lock();
    // 9e18 sorts an undated task after every real date.
    return conn->query_rows(
        "SELECT id, account_id, kind, title, due, who, message_id, quote, status, done_at, remind_at, position, "
        "who_email, notified_at, remind_me, remind_them,\n"
        "source, source_ref, source_title, source_msg, origin_box FROM tasks\n"
        "ORDER BY status = 'done', position, COALESCE(due, 9e18), id",
        {}, [](const store::Row& row) {
            // Columns are read by number, 0 to 20, so the SELECT list and these calls must change
            // together. A new column is easiest to add at the end, as 21.
            TaskDto t;
            t.id = row.integer(0);
            // The optional reads keep NULL apart from an empty text or zero; task_selected relies
            // on that for tasks without an account.
            t.account_id = row.opt_text(1);
            t.kind = row.text(2);
            t.title = row.text(3);
            t.due = row.opt_integer(4);
            t.who = row.text(5);
            t.message_id = row.opt_integer(6);
            t.quote = row.text(7);
            t.status = row.text(8);
            t.done_at = row.opt_integer(9);
            t.remind_at = row.opt_integer(10);
            t.position = row.real(11);
            t.who_email = row.text(12);
            t.notified_at = row.opt_integer(13);
            t.remind_me = row.flag(14);
            t.remind_them = row.flag(15);
            t.source = row.text(16);
            t.source_ref = row.text(17);
            t.source_title = row.text(18);
            t.source_msg = row.text(19);
            t.origin_box = row.text(20);
            return t;
        });
}

// A task tied to no account passes every selection. The empty case must be tested first, since the
// account is dereferenced right after it.
bool task_selected(const mail::AccountSelection& selection, const TaskDto& task) {
    return !task.account_id || mail::account_selected(selection, *task.account_id);
}

}  // namespace vrk::proposals
