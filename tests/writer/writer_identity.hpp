// The user the writer tests speak for, and letters to put in a thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/mail/letters/message_detail.hpp"
#include "core/writer/identity.hpp"

namespace vrk::test {

// The addresses are lower case, so tests can pass other spellings to check that case is ignored.
inline writer::UserIdentity petrov() {
    writer::UserIdentity id;
    id.names = {"Александр Петров", "Александра Петрова"};
    // Must come after the names are set, as front() needs a non-empty list.
    id.name = id.names.front();
    id.addrs = {"a.petrov@firma.ru", "sasha@home.ru"};
    id.primary = "a.petrov@firma.ru";
    // The organisation appears only here; the plan tests expect a promise by "ООО Ромашка" to
    // become the user's own.
    id.signature = "Александр Петров\nДиректор\nООО Ромашка";
    id.about = "Руковожу отделом продаж";
    return id;
}

// Tests name just the fields they change, in the order declared here, as designated initialisers
// require.
struct LetterSpec {
    std::int64_t id = 1;
    std::string from_name = "Иван";
    std::string from_addr = "ivan@client.ru";
    std::string subject = "Договор";
    std::int64_t date = 1'790'845'200;  // 01.10.2026 09:00 UTC
    std::string to = "a.petrov@firma.ru";
    std::string cc;
    std::string body = "Пришлите договор.";
    std::string account_id = "a1";
};

// Fields of the message not copied here keep their defaults.
inline mail::MessageDetail letter(const LetterSpec& spec) {
    mail::MessageDetail d;
    d.summary.id = spec.id;
    d.summary.account_id = spec.account_id;
    d.summary.from_name = spec.from_name;
    d.summary.from_addr = spec.from_addr;
    d.summary.subject = spec.subject;
    d.summary.date = spec.date;
    d.to = spec.to;
    d.cc = spec.cc;
    d.body_text = spec.body;
    return d;
}

}  // namespace vrk::test
