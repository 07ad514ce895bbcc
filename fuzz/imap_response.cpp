// Fuzzes the IMAP response reader: the bytes go to the streaming parser once
// whole and once in pieces whose size the first byte chooses, and both ways
// must read the same responses and fail alike; every response is then read as
// a LIST, SELECT, SEARCH and FETCH answer, as the client may.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/mail/imap/fetch_response.hpp"
#include "core/mail/imap/list_response.hpp"
#include "core/mail/imap/response_parser.hpp"
#include "core/mail/imap/search_response.hpp"
#include "core/mail/imap/select_response.hpp"
#include "fuzz/fuzz_target.hpp"

namespace vrk::fuzz {
namespace {

using namespace vrk::mail::imap;

// What one stream gave: its responses in order, and the failure that ended it.
struct ReadStream {
    std::vector<Response> responses;
    std::optional<Failure> failure;
};

// Bounds small enough for inputs of a few kilobytes to reach them, so that
// announced sizes are refused rather than awaited.
ParserLimits small_limits() {
    ParserLimits limits;
    limits.max_line = 4096;
    limits.max_literal = 65536;
    return limits;
}

ReadStream read_stream(std::string_view bytes, std::size_t piece) {
    ResponseParser parser(small_limits());
    ReadStream out;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        parser.feed(bytes.substr(at, piece));
        for (;;) {
            auto next = parser.next();
            if (!next) {
                out.failure = std::move(next).failure();  // the stream is spent, as the client treats it
                return out;
            }
            if (!next->has_value()) break;
            out.responses.push_back(std::move(**next));
        }
    }
    return out;
}

bool same_response(const Response& a, const Response& b) {
    return a.kind == b.kind && a.tag == b.tag && a.condition == b.condition && a.code == b.code &&
           a.code_values == b.code_values && a.text == b.text && a.written_text == b.written_text &&
           a.data == b.data && a.trace == b.trace;
}

Finding check_response(const Response& response) {
    if (response.kind == ResponseKind::Tagged) {
        if (response.tag.empty()) return "a tagged response without its tag";
        if (response.condition != Condition::Ok && response.condition != Condition::No &&
            response.condition != Condition::Bad)
            return "a tagged response that is not OK, NO or BAD";
    }
    if (response.kind == ResponseKind::Continuation && response.condition != Condition::None)
        return "a continuation request with a condition";
    return std::nullopt;
}

void read_every_way(const Response& response) {
    (void)listed_folder(response);
    const std::vector<Response> one{response};
    (void)folder_status(one);
    (void)searched_numbers(one);
    if (auto letter = fetched_letter(Response(response)); letter && letter->internal_date)
        (void)internal_date_seconds(*letter->internal_date);
}

}  // namespace

Finding imap_response(std::string_view bytes) {
    if (auto whole = parse_response(bytes)) {
        if (Finding finding = check_response(*whole)) return finding;
        read_every_way(*whole);
    } else if (whole.failure().kind != Failure::Kind::Parse) {
        return "parse_response failed with a kind other than Parse";
    }

    const ReadStream at_once = read_stream(bytes, bytes.empty() ? 1 : bytes.size());
    const std::size_t piece = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes.front()) % 17;
    const ReadStream in_pieces = read_stream(bytes, piece);

    if (at_once.responses.size() != in_pieces.responses.size())
        return "fed in pieces of " + std::to_string(piece) + " bytes the stream gave " +
               std::to_string(in_pieces.responses.size()) + " responses, fed at once " +
               std::to_string(at_once.responses.size());
    for (std::size_t i = 0; i < at_once.responses.size(); ++i)
        if (!same_response(at_once.responses[i], in_pieces.responses[i]))
            return "response " + std::to_string(i) + " differs when the stream comes in pieces";
    if (at_once.failure.has_value() != in_pieces.failure.has_value())
        return "the stream fails only when it comes " + std::string(at_once.failure ? "at once" : "in pieces");
    if (at_once.failure && at_once.failure->kind != Failure::Kind::Parse)
        return "the stream failed with a kind other than Parse";

    for (const Response& response : at_once.responses) {
        if (Finding finding = check_response(response)) return finding;
        read_every_way(response);
    }
    return std::nullopt;
}

}  // namespace vrk::fuzz
