/*
 * Compares the domain with each entry of a fixed table byte by byte, so "Gmail.com" and
 * "mail.gmail.com" both give false.
 */
#include "core/mail/public_mail_domains.hpp"

#include <algorithm>
#include <array>

namespace vrk::mail {
namespace {

// The size must match the entries: one too many does not compile, while one too few leaves an
// empty entry that an empty domain would match.
constexpr std::array<std::string_view, 15> kPublicMailDomains = {
    "gmail.com",   "googlemail.com",                                        // Google
    "icloud.com",  "me.com",                                                // Apple
    "outlook.com", "hotmail.com",                                           // Microsoft
    "ya.ru",       "yandex.ru",      "yandex.com",                          // Yandex
    "rambler.ru",                                                           // Rambler
    "mail.ru",     "inbox.ru",       "list.ru",    "bk.ru", "internet.ru",  // Mail.ru
};

}  // namespace

bool is_public_mail_domain(std::string_view domain) {
    return std::ranges::find(kPublicMailDomains, domain) != kPublicMailDomains.end();
}

}  // namespace vrk::mail
