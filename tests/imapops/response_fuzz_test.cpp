// The response reader on 30,000 inputs made by mutating real server answers
// with a fixed seed, so every run tries the same inputs. Whatever the bytes,
// reading them whole either gives a response or a parse failure, and the
// streaming reader gives the same responses and the same end however the bytes
// are cut into reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/mail/imap/response_parser.hpp"

namespace vrk::mail::imap {
namespace {

const std::vector<std::string> kSeeds = {
    "* OK [CAPABILITY IMAP4rev1 SASL-IR LITERAL+ AUTH=PLAIN] Dovecot ready.\r\n",
    "* LIST (\\HasNoChildren \\Sent) \"/\" \"&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-\"\r\n* LIST (\\Noselect) NIL \"\"\r\n",
    "* LIST () \"/\" {9}\r\nMy \"Sent\"\r\na2 OK done\r\n",
    "* 23 EXISTS\r\n* OK [UIDVALIDITY 1700000000] UIDs valid\r\na3 OK [READ-WRITE] Select completed.\r\n",
    "* SEARCH 1 2 3 40000 4294967295\r\na4 OK Search completed\r\n",
    "* 5 FETCH (UID 12 FLAGS (\\Seen) INTERNALDATE \"17-Jul-1996 02:44:25 -0700\" RFC822.SIZE 300000 "
    "BODY[]<0> {24}\r\nSubject: x\r\n\r\nbody here)\r\n",
    "* 1 FETCH (UID 5 BODY[HEADER.FIELDS (FROM)]<0> ~{11}\r\nFrom: a@b\r\n FLAGS ())\r\n",
    "* 2 FETCH (BODYSTRUCTURE ((\"text\" \"plain\" NIL NIL NIL \"7bit\" 3 1)(((\"text\" \"html\" NIL NIL NIL "
    "\"7bit\" 5 1))) \"mixed\"))\r\n",
    "+ eyJzdGF0dXMiOiI0MDEifQ==\r\n",
    "a1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n* BYE [UNAVAILABLE] Too many connections\r\n",
};

const std::vector<std::string> kTokens = {"{",   "}",        "(",    ")", "\"", "\\", "\r\n", "\n", "{5}\r\n", "{4294967296}",
                                          "~{3}", "NIL",      "[",    "]", "BODY[]<0>", "UID", "* ", "+", " ",
                                          std::string(1, '\0'), std::string(40, '('), "1 1 1 1 1 1 1 1 "};

std::string mutate(std::string input, std::mt19937& random) {
    const int rounds = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < rounds; ++i) {
        const std::size_t at = input.empty() ? 0 : random() % (input.size() + 1);
        switch (random() % 5) {
            case 0:
                if (at < input.size()) input[at] = static_cast<char>(random() % 256);
                break;
            case 1: input.insert(at, 1, static_cast<char>(random() % 256)); break;
            case 2: input.erase(at, random() % 8); break;
            case 3: input.insert(at, kTokens[random() % kTokens.size()]); break;
            case 4:
                if (at < input.size()) input.insert(random() % (input.size() + 1), input.substr(at, random() % 16));
                break;
        }
    }
    return input;
}

// Small bounds, so that announced sizes, long runs of values and deep lists
// meet them rather than being awaited or allowed.
constexpr ParserLimits kSmall{.max_line = 4096, .max_literal = 256, .max_response = 8192, .max_values = 64,
                              .max_depth = 32};

// What the streaming reader made of the bytes: the responses, then how it
// stopped (the failure's text, or nothing when it waits for more).
struct Reading {
    std::vector<Response> responses;
    std::string failure;
};

Reading read_in_pieces(const std::string& bytes, std::size_t piece) {
    Reading reading;
    ResponseParser parser(kSmall);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        parser.feed(std::string_view(bytes).substr(at, piece));
        for (;;) {
            auto next = parser.next();
            if (!next) {
                EXPECT_EQ(next.failure().kind, Failure::Kind::Parse) << next.failure().text();
                reading.failure = next.failure().text();
                return reading;
            }
            if (!next->has_value()) break;
            reading.responses.push_back(std::move(**next));
        }
    }
    return reading;
}

void expect_same(const Reading& got, const Reading& expected, const std::string& input) {
    ASSERT_EQ(got.responses.size(), expected.responses.size()) << input;
    for (std::size_t i = 0; i < got.responses.size(); ++i) {
        const Response& a = got.responses[i];
        const Response& b = expected.responses[i];
        EXPECT_TRUE(a.kind == b.kind && a.tag == b.tag && a.condition == b.condition && a.code == b.code &&
                    a.code_values == b.code_values && a.text == b.text && a.data == b.data && a.trace == b.trace)
            << "response " << i << " of " << input;
    }
    EXPECT_EQ(got.failure, expected.failure) << input;
}

TEST(ResponseFuzz, ThirtyThousandMutatedAnswersReadTheSameInAnyPiecesOrFailAsParse) {
    std::mt19937 random(20250305);
    std::size_t read_whole = 0;
    std::size_t refused_whole = 0;
    for (int i = 0; i < 30000; ++i) {
        const std::string input = mutate(kSeeds[random() % kSeeds.size()], random);
        if (auto whole = parse_response(input, kSmall)) {
            ++read_whole;
        } else {
            ++refused_whole;
            EXPECT_EQ(whole.failure().kind, Failure::Kind::Parse) << input;
        }
        const Reading at_once = read_in_pieces(input, input.size() + 1);
        const std::size_t piece = 1 + random() % 17;
        expect_same(read_in_pieces(input, piece), at_once, input);
        if (::testing::Test::HasFailure()) return;  // one input's report is enough
    }
    // Both sides were tried many times: the mutations neither leave everything readable nor break everything.
    EXPECT_GT(read_whole, 3000u);
    EXPECT_GT(refused_whole, 3000u);
}

}  // namespace
}  // namespace vrk::mail::imap
