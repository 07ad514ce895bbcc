/*
 * Holds the out-of-line operations on the state's tables. Each takes the lock of its own table for
 * one short step and returns a value or a shared handle, never a reference into the table, so
 * callers hold no table lock while they work.
 */
#include "app/shell/app_state.hpp"

#include <utility>

#include "core/json/writer.hpp"

namespace vrk::shell {

void write_json(json::Writer& w, const MailtoLink& link) {
    w.begin_object()
        .field("to", link.to)
        .field("cc", link.cc)
        .field("bcc", link.bcc)
        .field("subject", link.subject)
        .field("body", link.body)
        .end_object();
}

void AppState::put_organisation(std::string account_id, secrets::OrgSession session) {
    std::lock_guard lock(organisations_mu_);
    organisations_.insert_or_assign(std::move(account_id), std::move(session));
}

void AppState::forget_organisation(const std::string& account_id) {
    std::lock_guard lock(organisations_mu_);
    organisations_.erase(account_id);
}

void AppState::add_mail_link(MailtoLink link) {
    std::lock_guard lock(mail_links_mu_);
    mail_links_.push_back(std::move(link));
}

std::vector<MailtoLink> AppState::take_mail_links() {
    std::lock_guard lock(mail_links_mu_);
    // Reading and emptying happen under one lock, so a link added meanwhile is either in this
    // answer or kept for the next.
    return std::exchange(mail_links_, {});
}

// Mailbox synchronisation (app/accounts/account_sync).

bool AppState::AccountIds::insert(const std::string& account_id) {
    std::lock_guard lock(mu_);
    return ids_.insert(account_id).second;
}

bool AppState::AccountIds::erase(const std::string& account_id) {
    std::lock_guard lock(mu_);
    return ids_.erase(account_id) != 0;
}

bool AppState::AccountIds::contains(const std::string& account_id) const {
    std::lock_guard lock(mu_);
    return ids_.count(account_id) != 0;
}

std::int64_t AppState::sync_failing_since(const std::string& account_id, std::int64_t now) {
    std::lock_guard lock(sync_failing_mu_);
    // try_emplace leaves an existing time alone: a first failure at 100 stores 100, and a call at
    // 160 still answers 100 until clear_sync_failing removes it.
    return sync_failing_since_.try_emplace(account_id, now).first->second;
}

void AppState::clear_sync_failing(const std::string& account_id) {
    std::lock_guard lock(sync_failing_mu_);
    sync_failing_since_.erase(account_id);
}

std::shared_ptr<tasks::TaskPermits> AppState::sync_turn(const std::string& account_id) {
    std::lock_guard lock(sync_turns_mu_);
    // A new account gets a null entry here, filled below with a single permit. Entries are not
    // removed, so all callers for one mailbox wait on the same object.
    auto& turn = sync_turns_[account_id];
    if (!turn) turn = std::make_shared<tasks::TaskPermits>(1);
    return turn;
}

// Access-token renewal (app/accounts/fresh_credentials).

std::shared_ptr<std::mutex> AppState::token_renewal_lock(const std::string& account_id) {
    std::lock_guard lock(token_renewal_mu_);
    auto& entry = token_renewal_locks_[account_id];
    if (!entry) entry = std::make_shared<std::mutex>();
    // The table's lock ends with this return; the caller locks the mailbox's own mutex afterwards,
    // so a slow renewal does not hold up other mailboxes.
    return entry;
}

// Set-up: local models (app/startup).

bool AppState::local_models_setting(store::Store* store) {
    // The state's constructor passes its store pointer here, which may be null.
    if (!store) return false;
    auto value = store->get_setting("models.local");
    return value && *value == "1";
}

}  // namespace vrk::shell
