// The fuzz target of the IMAP response reader: any bytes, fed to the streaming
// parser in pieces whose sizes the input itself chooses, and every response
// that comes out read as a LIST, SELECT, SEARCH and FETCH answer. It must
// never crash, hang or read out of bounds. Built with clang and
// -fsanitize=fuzzer it runs under libFuzzer; the test below runs it on a fixed
// number of mutated inputs.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/mail/imap/fetch_response.hpp"
#include "core/mail/imap/list_response.hpp"
#include "core/mail/imap/response_parser.hpp"
#include "core/mail/imap/search_response.hpp"
#include "core/mail/imap/select_response.hpp"

namespace {

void read_every_way(vrk::mail::imap::Response response) {
    using namespace vrk::mail::imap;
    (void)listed_folder(response);
    const std::vector<Response> one{response};
    (void)folder_status(one);
    (void)searched_numbers(one);
    if (auto letter = fetched_letter(std::move(response)); letter && letter->internal_date)
        (void)internal_date_seconds(*letter->internal_date);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vrk::mail::imap;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto whole = parse_response(bytes)) read_every_way(std::move(*whole));

    // Small limits, so that announced sizes are refused rather than awaited.
    ResponseParser parser(ParserLimits{4096, 65536});
    const std::size_t piece = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes.front()) % 17;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        parser.feed(bytes.substr(at, piece));
        for (;;) {
            auto next = parser.next();
            if (!next) return 0;  // the stream is spent, as the client treats it
            if (!next->has_value()) break;
            read_every_way(std::move(**next));
        }
    }
    return 0;
}
