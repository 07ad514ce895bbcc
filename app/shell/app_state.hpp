// AppState: the managed application state every command receives as "state":
// the store and the in-memory tables that live as long as the application.
// Built once by set-up; each mutable table has a lock of its own, and no
// operation holds two of them. Holds only what the commands built so far use.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/secrets/org_session.hpp"
#include "core/store/store.hpp"

namespace vrk::json {
class Writer;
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

    // The organisation map: each mail account's session with its organisation.
    // `look` runs under the map's lock; it must not take another lock of the state.
    template <class F>
    auto read_organisations(F&& look) const {
        std::lock_guard lock(organisations_mu_);
        return look(std::as_const(organisations_));
    }
    void put_organisation(std::string account_id, secrets::OrgSession session);

    // Pending mail links: added by whatever hands such links to the running
    // application, taken all at once by the front end.
    void add_mail_link(MailtoLink link);
    std::vector<MailtoLink> take_mail_links();

private:
    std::shared_ptr<store::Store> store_;
    mutable std::mutex organisations_mu_;
    std::map<std::string, secrets::OrgSession> organisations_;
    std::mutex mail_links_mu_;
    std::vector<MailtoLink> mail_links_;
};

}  // namespace vrk::shell
