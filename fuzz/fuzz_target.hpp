// The entry functions of the fuzz targets: each takes any bytes, hands them to
// one reader of outside input (an IMAP or SMTP server's answer, a letter, a
// calendar, stored JSON, HTML) and checks what came back against rules that
// must hold for every input. libFuzzer calls them under the sanitizers
// (libfuzzer_main.cpp); the ordinary test build replays the seeds and every
// input that once failed through the same functions (tests/fuzz/).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vrk::fuzz {

// What a target found wrong with the reader's answer; nothing when every rule held.
using Finding = std::optional<std::string>;

Finding imap_response(std::string_view bytes);
Finding letter_parser(std::string_view bytes);
Finding ics_reader(std::string_view bytes);
Finding json_record(std::string_view bytes);
Finding html_text(std::string_view bytes);
Finding smtp_reply(std::string_view bytes);

struct FuzzTarget {
    std::string_view name;  // also the folder of its corpus, regressions and dictionary
    Finding (*run)(std::string_view bytes);
};

inline constexpr std::array<FuzzTarget, 6> kFuzzTargets = {{
    {"imap_response", imap_response},
    {"letter_parser", letter_parser},
    {"ics_reader", ics_reader},
    {"json_record", json_record},
    {"html_text", html_text},
    {"smtp_reply", smtp_reply},
}};

}  // namespace vrk::fuzz
