/*
 * Turns each letter of a thread into the facts that settle who asks whom. The user's own mail
 * domains are gathered once; then each letter gets its sender's side, its own words, its
 * recipients and the person it greets. Within a letter the order counts: same_side needs mine, and
 * the greeting is read from the body after the quoted tail is cut off. The result must keep the
 * order of the letters, since annotate_plan_items finds letter n at index n - 1.
 */
#include "core/writer/letter_roles.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "core/mail/analysis/letter_heuristics.hpp"
#include "core/mail/autoconfig/mail_address.hpp"
#include "core/mail/public_mail_domains.hpp"
#include "core/writer/greeting.hpp"
#include "core/writer/quoted_tail.hpp"
#include "core/writer/thread_text.hpp"

namespace vrk::writer {
namespace {

bool has(std::span<const std::string> list, std::string_view value) {
    return std::ranges::find(list, value) != list.end();
}

void append(std::string& joined, std::string_view piece) {
    if (!joined.empty()) joined += ", ";
    joined += piece;
}

}  // namespace

std::vector<LetterContext> plan_letter_roles(std::span<const mail::MessageDetail> letters, const UserIdentity& identity) {
    // A free mail service is nobody's own domain: its other users are not colleagues.
    std::vector<std::string> own_domains;
    for (const auto& address : identity.addrs)
        if (auto domain = mail::email_domain_lower(address);
            domain && !mail::is_public_mail_domain(*domain) && !has(own_domains, *domain))
            own_domains.push_back(std::move(*domain));
    // An address without a domain or at a public mail service is not own. If the user has only
    // public addresses, each recipient other than him counts as outside.
    auto own_domain = [&](std::string_view address) {
        auto domain = mail::email_domain_lower(address);
        return domain && has(own_domains, *domain);
    };

    std::vector<LetterContext> roles;
    roles.reserve(letters.size());
    for (const auto& letter : letters) {
        LetterContext role;
        // From another address of his, he still signs with his own name.
        role.mine = equals_any_ignore_case(identity.addrs, letter.summary.from_addr) ||
                    is_mentioned_in(identity, letter.summary.from_name);
        role.same_side = !role.mine && own_domain(letter.summary.from_addr);
        role.automatic = is_noreply(letter.summary.from_addr);
        role.body = strip_quoted_tail(letter.body_text);
        role.date = letter.summary.date;
        // The To line splits at every comma, as the thread text shows it to the model.
        std::string_view rest = letter.to;
        while (true) {
            // Without a further comma find gives npos, and min turns that into the end of the
            // text: this piece is then the last. «a,b» yields «a», then «b».
            const std::size_t comma = std::min(rest.find(','), rest.size());
            const std::string_view piece = rest.substr(0, comma);
            if (auto label = mail::recipient_label(piece, identity.addrs)) {
                // to_me rests on this exact label; with any other label for the user he would land
                // in to_names among the others.
                if (*label == "вы") role.to_me = true;
                else {
                    append(role.to_names, *label);
                    if (!own_domain(piece)) append(role.outside_to, *label);
                }
            }
            if (comma == rest.size()) break;
            rest.remove_prefix(comma + 1);
        }
        // His own letters are left out: they normally greet somebody else, and that would mark his
        // own words as meant for others.
        if (!role.mine && addressee_kind(identity, role.body) == AddresseeKind::Other) {
            role.addressed_to_others = true;
            for (const auto& name : greeting_names(role.body))
                if (name != "*") append(role.addressees, name);
        }
        roles.push_back(std::move(role));
    }
    return roles;
}

}  // namespace vrk::writer
