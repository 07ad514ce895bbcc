#include "core/mail/outgoing/send_later.hpp"

#include "core/store/store.hpp"

namespace vrk::mail {
namespace {

constexpr std::int64_t kSentStaysListed = 86'400;

constexpr const char* kInterruptedSend =
    "Отправка прервалась: приложение закрылось во время отправки. Письмо могло уйти — проверьте папку "
    "«Отправленные», прежде чем отправлять его снова.";

}  // namespace

ScheduledLetter ScheduledLetter::from_row(const store::Row& r) {
    return {r.integer(0), r.text(1), r.text(2), r.integer(3), r.text(4), r.opt_text(5), r.opt_integer(6)};
}

Result<std::int64_t> schedule_letter(store::Store& store, std::string_view account_id, std::string_view payload,
                                     std::int64_t send_at, std::int64_t now) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("INSERT INTO scheduled (account_id, payload, send_at, created_at) VALUES (?1, ?2, ?3, ?4)",
                          {account_id, payload, send_at, now}));
    return conn->last_insert_rowid();
}

Result<std::vector<ScheduledLetter>> scheduled_list(store::Store& store, std::int64_t now) {
    auto conn = store.lock();
    return conn->query_rows(
        "SELECT id, account_id, payload, send_at, status, error, sent_at FROM scheduled WHERE status = 'pending' OR "
        "status = 'failed' OR (status = 'sent' AND sent_at > ?1) ORDER BY send_at",
        {now - kSentStaysListed}, &ScheduledLetter::from_row);
}

Result<std::vector<ScheduledLetter>> claim_scheduled(store::Store& store, std::int64_t now) {
    VRK_TRY_ASSIGN(auto listed, scheduled_list(store, now));
    std::vector<ScheduledLetter> claimed;
    for (auto& item : listed) {
        if (item.status != "pending" || item.send_at > now) continue;
        // The guarded update decides between claims that read the same letter:
        // only the one that changed the row sends it. A failing update ends the
        // claim and hands out nothing; the letters moved so far stay "sending",
        // and the next start turns them into failures the user can send again.
        // Moving them back to "pending" here would be one more write on a store
        // that has just refused one.
        VRK_TRY_ASSIGN(std::uint64_t changed,
                       store.lock()->execute(
                           "UPDATE scheduled SET status = 'sending' WHERE id = ?1 AND status = 'pending'", {item.id}));
        if (changed == 1) claimed.push_back(std::move(item));
    }
    return claimed;
}

Status set_scheduled_status(store::Store& store, std::int64_t id, std::string_view status,
                            const std::optional<std::string>& error, std::int64_t now) {
    const std::optional<std::int64_t> sent_at = status == "sent" ? std::optional(now) : std::nullopt;
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE scheduled SET status = ?2, error = ?3, sent_at = COALESCE(?4, sent_at) WHERE id = ?1",
                          {id, status, error, sent_at}));
    return {};
}

Status reschedule_send(store::Store& store, std::int64_t id, std::int64_t send_at) {
    auto conn = store.lock();
    VRK_TRY(
        conn->execute("UPDATE scheduled SET send_at = ?2, status = 'pending', error = NULL WHERE id = ?1 AND "
                      "status IN ('pending', 'failed')",
                      {id, send_at}));
    return {};
}

Result<std::string> cancel_scheduled(store::Store& store, std::int64_t id,
                                     const std::function<Status(std::string_view payload)>& accept) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto row, conn->query_row("SELECT payload, status FROM scheduled WHERE id = ?1", {id},
                                             [](const store::Row& r) { return std::pair(r.text(0), r.text(1)); }));
    VRK_TRY(accept(row.first));
    VRK_TRY_ASSIGN(std::uint64_t deleted,
                   conn->execute("DELETE FROM scheduled WHERE id = ?1 AND status IN ('pending', 'failed')", {id}));
    if (deleted == 0) {
        // The sender has it already: answering as if cancelled would tell the
        // user a letter stays unsent when it goes out all the same.
        if (row.second == "sent") return CoreError::other("Письмо уже отправлено — отменить отправку нельзя.");
        return CoreError::other("Письмо уже отправляется — отменить отправку нельзя.");
    }
    return std::move(row.first);
}

Result<std::int64_t> fail_interrupted_sends(store::Store& store) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(std::uint64_t changed,
                   conn->execute("UPDATE scheduled SET status = 'failed', error = ?1 WHERE status = 'sending'",
                                 {kInterruptedSend}));
    return static_cast<std::int64_t>(changed);
}

}  // namespace vrk::mail
