/*
 * Decides from fixed word lists whether a sender is a robot, a mailing service or an organisation.
 * The address is lower-cased and cut into local part and domain, and each piece is held against
 * its own list; the display name is consulted only when the address gives no sign. One hit is
 * enough, but a letter sent by the user overrides them all.
 */
#include "core/persons/service_sender.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "core/text/unicode.hpp"

namespace vrk::persons {
namespace {

// These are compared as whole words, so "news" does not catch "newsroom". Entries must be in lower
// case, since the address is lowered first. The declared size must equal the number of entries in
// this and the other lists, because missing ones would become empty strings.
constexpr std::array<std::string_view, 48> kRobotWords = {
    "noreply",  "no-reply",   "donotreply", "do-not-reply", "notifications", "notification", "notify",
    "news",     "newsletter", "digest",     "updates",      "update",        "team",         "hello",
    "hi",       "info",       "support",    "help",         "billing",       "invoice",      "invoices",
    "receipts", "receipt",    "marketing",  "promo",        "mailer",        "mail",         "postmaster",
    "bounce",   "alerts",     "alert",      "robot",        "bot",           "system",       "admin",
    "service",  "feedback",   "account",    "accounts",     "security",      "events",       "community",
    "store",    "shop",       "orders",     "order",        "rassylka",      "uvedomlenie",
};

constexpr std::array<std::string_view, 11> kMailingSubdomains = {
    "mail.", "email.", "e.", "m.", "news.", "info.", "send.", "mailer.", "notify.", "bounce.", "notifications.",
};

// Newsletter platforms, mass-mailing services and code hosts that send in bulk.
constexpr std::array<std::string_view, 13> kMailingServices = {
    "substack.com", "mailchimp", "sendgrid", "sendpulse", "unisender", "mailgun",   "amazonses",
    "sparkpost",    "hubspot",   "intercom", "zendesk",   "github.com", "gitlab.com",
};

// The spaces and commas belong to the markers: "ооо " matches "ООО Ромашка"
// but not the same letters ending a name.
constexpr std::array<std::string_view, 21> kNameMarkers = {
    ", pbc",  " pbc",    " inc",    ", inc",      " llc",     " ltd",        " gmbh",
    "ооо ",   "ао ",     "пао ",    " team",      "команда ", "служба ",     "support",
    "newsletter", "рассылка", "уведомлени", "календарь", "calendar", "tracker", "noreply",
};

// An empty part is found in any text, so one blank entry in a list would turn every sender without
// sent letters into a service.
bool contains_any(std::string_view text, std::span<const std::string_view> parts) {
    return std::ranges::any_of(parts, [&](std::string_view p) { return text.find(p) != std::string_view::npos; });
}

bool is_one_of(std::string_view text, std::span<const std::string_view> words) {
    return std::ranges::find(words, text) != words.end();
}

}  // namespace

bool is_service_sender(std::string_view address, std::string_view name, std::int64_t sent) {
    if (sent > 0) return false;
    const std::string lowered = text::to_lower(address);
    const std::size_t at = lowered.find('@');
    // Both pieces are views into the lowered copy, which must outlive them. Without an "@" the
    // whole text counts as the local part and the domain is empty.
    const std::string_view local = std::string_view(lowered).substr(0, at);
    const std::string_view domain = at == std::string::npos ? std::string_view() : std::string_view(lowered).substr(at + 1);
    // For "billing-eu" this gives "billing", which is listed. For "no-reply" it gives only "no",
    // which is why the whole local part is looked up as well.
    const std::string_view base = local.substr(0, local.find_first_of("+-._"));

    const bool automated_address =
        is_one_of(base, kRobotWords) || is_one_of(local, kRobotWords) || local.find('+') != std::string_view::npos ||
        local.starts_with("no_reply") ||
        std::ranges::any_of(kMailingSubdomains, [&](std::string_view p) { return domain.starts_with(p); }) ||
        contains_any(domain, kMailingServices);
    return automated_address || contains_any(text::to_lower(name), kNameMarkers);
}

}  // namespace vrk::persons
