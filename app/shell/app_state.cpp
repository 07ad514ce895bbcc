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

void AppState::add_mail_link(MailtoLink link) {
    std::lock_guard lock(mail_links_mu_);
    mail_links_.push_back(std::move(link));
}

std::vector<MailtoLink> AppState::take_mail_links() {
    std::lock_guard lock(mail_links_mu_);
    return std::exchange(mail_links_, {});
}

}  // namespace vrk::shell
