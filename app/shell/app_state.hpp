// AppState: the managed application state every command receives as "state":
// the store and the in-memory tables that live as long as the application.
// Built once by set-up; each mutable table has a lock of its own, and no
// operation holds two of them, but the read-mark queue's hand-over, which takes
// its two always in the same order. Holds only what the commands built so far use.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/model_state.hpp"
#include "app/org_models/org_model_registry.hpp"
#include "app/secrets/org_session.hpp"
#include "core/mail/analysis/analysis_selection.hpp"
#include "core/mail/imap/seen_flags.hpp"
#include "core/store/store.hpp"
#include "core/tasks/task_permits.hpp"

namespace vrk::json {
class Writer;
}

// New-mail watch (app/accounts/idle_watchers).
namespace vrk::accounts {
class IdleWatchHandle;
}

namespace vrk::semantic {
class EmbeddingModel;
}

namespace vrk::shell {

// A "mailto:" link waiting for the front end to open a new letter with it.
struct MailtoLink {
    std::string to;
    std::string cc;
    std::string bcc;
    std::string subject;
    std::string body;
    bool operator==(const MailtoLink&) const = default;
};

// Keys "to", "cc", "bcc", "subject", "body".
void write_json(json::Writer& w, const MailtoLink& link);

class AppState {
public:
    static constexpr std::string_view kManagedAs = "state";

    explicit AppState(std::shared_ptr<store::Store> store) : store_(std::move(store)) {}

    store::Store& store() const { return *store_; }
    // A counted reference, for a job that must not depend on whoever started it.
    std::shared_ptr<store::Store> store_handle() const { return store_; }

    // The organisation map: each mail account's session with its organisation.
    // `look` runs under the map's lock; it must not take another lock of the state.
    template <class F>
    auto read_organisations(F&& look) const {
        std::lock_guard lock(organisations_mu_);
        return look(std::as_const(organisations_));
    }
    void put_organisation(std::string account_id, secrets::OrgSession session);
    void forget_organisation(const std::string& account_id);

    // Pending mail links: added by whatever hands such links to the running
    // application, taken all at once by the front end.
    void add_mail_link(MailtoLink link);
    std::vector<MailtoLink> take_mail_links();

    // The loaded sentence-embedding model of search by meaning, or null before
    // the first load. A job takes its own handle, so a later load never pulls
    // the model from under it; the lock is held only to copy the handle.
    std::shared_ptr<const semantic::EmbeddingModel> embedding_model() const {
        std::lock_guard lock(embedding_mu_);
        return embedding_model_;
    }
    void put_embedding_model(std::shared_ptr<const semantic::EmbeddingModel> model) {
        std::lock_guard lock(embedding_mu_);
        embedding_model_ = std::move(model);
    }

private:
    std::shared_ptr<store::Store> store_;
    mutable std::mutex embedding_mu_;
    std::shared_ptr<const semantic::EmbeddingModel> embedding_model_;
    mutable std::mutex organisations_mu_;
    std::map<std::string, secrets::OrgSession> organisations_;
    std::mutex mail_links_mu_;
    std::vector<MailtoLink> mail_links_;

    // Mailbox synchronisation (app/accounts/account_sync).
public:
    // Account ids behind a mutex of their own, held for one insert, look-up
    // or removal and never across a wait.
    class AccountIds {
    public:
        bool insert(const std::string& account_id);  // false when it was there
        bool erase(const std::string& account_id);   // whether it was there
        bool contains(const std::string& account_id) const;

    private:
        mutable std::mutex mu_;
        std::set<std::string> ids_;
    };

    // Mailboxes with a run going; a follow-up run asked for during one (the
    // run's stop check reads it); runs the user asked for; scheduled retries.
    AccountIds& syncing() { return syncing_; }
    AccountIds& sync_again() { return sync_again_; }
    AccountIds& sync_requested() { return sync_requested_; }
    AccountIds& sync_retry_pending() { return sync_retry_pending_; }

    // The Unix second at which the mailbox's runs began to fail: the one kept,
    // or `now`, kept from here on, when there is none.
    std::int64_t sync_failing_since(const std::string& account_id, std::int64_t now);
    void clear_sync_failing(const std::string& account_id);

    // The mailbox's turn: held by its running synchronisation, and by work
    // that must not overlap one (app/accounts/account_sync_guard).
    std::shared_ptr<tasks::TaskPermits> sync_turn(const std::string& account_id);

private:
    std::mutex sync_turns_mu_;
    std::map<std::string, std::shared_ptr<tasks::TaskPermits>> sync_turns_;
    AccountIds syncing_;
    AccountIds sync_again_;
    AccountIds sync_requested_;
    AccountIds sync_retry_pending_;
    std::mutex sync_failing_mu_;
    std::map<std::string, std::int64_t> sync_failing_since_;

    // New-mail watch (app/accounts/idle_watchers).
public:
    // The running watcher of each mailbox under its account id. `look` runs
    // under the table's lock; it must not take another lock of the state.
    template <class F>
    auto with_idle_watchers(F&& look) {
        std::lock_guard lock(idle_watchers_mu_);
        return look(idle_watchers_);
    }

private:
    std::mutex idle_watchers_mu_;
    std::map<std::string, std::shared_ptr<accounts::IdleWatchHandle>> idle_watchers_;

    // Read marks waiting for the server (app/mail/read_flags).
public:
    using SeenQueue = std::map<std::string, std::vector<mail::PendingSeen>>;

    // The queued changes by account. `look` runs under the queue's lock; it
    // must not take another lock of the state.
    template <class F>
    auto with_seen_queue(F&& look) {
        std::lock_guard lock(seen_queue_mu_);
        return look(seen_queue_);
    }
    // The queue together with the accounts whose upload task runs, locked in
    // that order. Only here does the set change, so that a change is either
    // taken by a running task or starts a new one.
    template <class F>
    auto with_seen_queue_and_pushers(F&& look) {
        std::lock_guard queue_lock(seen_queue_mu_);
        std::lock_guard pushers_lock(seen_pushers_mu_);
        return look(seen_queue_, seen_pushers_);
    }

private:
    std::mutex seen_queue_mu_;
    SeenQueue seen_queue_;
    std::mutex seen_pushers_mu_;
    std::set<std::string> seen_pushers_;

    // Letter classes (app/letters/important_letters).
public:
    // Set while the background classing of the stored letters runs; notified
    // when it ends.
    std::atomic<bool>& classing_letters() { return classing_letters_; }

private:
    std::atomic<bool> classing_letters_{false};
    // Access-token renewal (app/accounts/fresh_credentials).
public:
    // The mailbox's renewal lock, made on first use and kept. Held around one
    // renewal (read, request, write back), so that a provider that rotates
    // refresh tokens never sees the same one twice from us.
    std::shared_ptr<std::mutex> token_renewal_lock(const std::string& account_id);

private:
    std::mutex token_renewal_mu_;
    std::map<std::string, std::shared_ptr<std::mutex>> token_renewal_locks_;

    // Set-up: local models (app/startup).
public:
    // Whether local models are switched on: the setting "models.local" holds
    // exactly "1" when the state is built; a failed read counts as off. The
    // model mode command changes it; a model choice running at that moment may
    // still see the old value.
    bool local_models() const { return local_models_.load(); }
    void set_local_models(bool on) { local_models_.store(on); }
    static bool local_models_setting(store::Store* store);

private:
    // Declared after store_, so the store is there when this is read.
    std::atomic<bool> local_models_{local_models_setting(store_.get())};

    // Organisation models (app/org_models).
public:
    org_models::OrgModelRegistry& org_models() { return org_models_; }

private:
    org_models::OrgModelRegistry org_models_;

    // Model choice (app/models): the personal gateway and what it is made from.
public:
    models::ModelState& models() const { return models_; }

private:
    mutable models::ModelState models_;

    // The background search for proposals in recent letters (app/models/proposal_run).
public:
    // Set while a run goes; a start during it sets "again" instead, asking the
    // run for one more pass. Both are touched from any worker.
    std::atomic<bool>& proposals_running() { return proposals_running_; }
    std::atomic<bool>& proposals_again() { return proposals_again_; }
    // Unix seconds at which the last run ended, 0 before the first; written by
    // the run just before it clears "running".
    std::atomic<std::int64_t>& proposals_last_run() { return proposals_last_run_; }
    // The letters the selection rejected, remembered for as long as the store is open.
    mail::SkippedLetters& skipped_letters() { return skipped_letters_; }

private:
    std::atomic<bool> proposals_running_{false};
    std::atomic<bool> proposals_again_{false};
    std::atomic<std::int64_t> proposals_last_run_{0};
    mail::SkippedLetters skipped_letters_;
};

}  // namespace vrk::shell
