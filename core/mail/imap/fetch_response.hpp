// One letter of a FETCH answer ("* 5 FETCH (UID 12 FLAGS (\Seen) INTERNALDATE
// "…" RFC822.SIZE 300000 BODY[]<0> {196608} …)"): the items the letter
// download asks for. Only the wire shape; turning the bytes into a letter is
// the parser's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/imap/response.hpp"

namespace vrk::mail::imap {

struct FetchedLetter {
    std::optional<std::uint32_t> uid;
    std::vector<std::string> flags;
    std::optional<std::string> internal_date;  // as written: "17-Jul-1996 02:44:25 -0700"
    std::optional<std::uint32_t> size;         // RFC822.SIZE
    std::optional<std::string> body;           // BODY[] (or RFC822) data, whole or the part asked for

    bool has_flag(std::string_view flag) const;  // in any letter case
};

// The items of an untagged FETCH response, the body moved out of it; nothing
// for any other response. Items it does not know are passed over.
std::optional<FetchedLetter> fetched_letter(Response&& response);

// An INTERNALDATE as Unix seconds (UTC); 0 when the text is not
// "dd-Mon-yyyy hh:mm:ss +zzzz" (a space-padded day is taken too).
std::int64_t internal_date_seconds(std::string_view text);

}  // namespace vrk::mail::imap
