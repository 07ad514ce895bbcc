// Polling a mailbox for the letter that carries a sign-in code of the
// organisation's chat service: the freshest matching letter in the inbox (and,
// when asked, in the spam folder) is marked read or brought to the inbox, and
// its subject handed back. The session stays open between polls in the
// caller's slot. Which codes count, and reading the code, are the caller's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"
#include "core/mail/accounts/mail_provider.hpp"

namespace vrk::mail {

// Whether a letter's subject carries a code the caller wants.
using CodeSubjectTest = std::function<bool(std::string_view subject)>;

struct CodeLetterSearch {
    std::string account_id;  // names the mailbox in the log
    MailProvider provider;
    std::string address;  // also the login
    ImapAuth auth;
    std::string sender;  // where codes come from; its bare_address is the FROM criterion, none when empty
    CodeSubjectTest accept;
    std::int64_t since = 0;  // Unix seconds: when the code was asked for
    bool also_junk = false;
};

// The subject of the chosen letter, or nothing. Never fails: every problem is
// logged ("письмо с кодом <account>: <error>") and answered with nothing. The
// slot lends an open session and gets it back after a poll that found
// nothing; after a find or a failure it is left empty. The slot must outlive the call.
boost::asio::awaitable<std::optional<std::string>> find_code_letter(CodeLetterSearch search,
                                                                    std::optional<ImapSession>& slot,
                                                                    ImapPace pace = {});

// The SINCE date of the search: the UTC calendar day of since − 86,400 s as
// "dd-Mon-yyyy" ("05-Mar-2025").
std::string code_search_date(std::int64_t since);

}  // namespace vrk::mail
