// Letters as the synchronisation hands them to the store, built in a line, and
// the raw letters kept beside these tests (tests/mail/letters/fixtures).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/mail/parse/letter_parser.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_sources.hpp"

namespace vrk::test {

struct Fetched {
    std::uint32_t uid = 1;
    std::string subject = "Договор поставки";
    std::string from = "partner@supplier.ru";
    std::int64_t date = 1'750'000'000;
    std::optional<std::string> message_id;
    std::vector<std::string> refs;
    std::string to = "a1@corp.ru";
    std::string body = "Добрый день!";

    mail::ParsedLetter letter() const {
        mail::ParsedLetter l;
        l.uid = uid;
        l.subject = subject;
        l.from_name = from;
        l.from_addr = from;
        l.to_addrs = to;
        l.date = date;
        l.message_id = message_id;
        l.refs = refs;
        l.body_text = body;
        l.letter_class = "person";
        return l;
    }
};

inline std::string letter_fixture(const std::string& name) {
    return read_file(test_sources() / "mail" / "letters" / "fixtures" / name);
}

}  // namespace vrk::test
