// Runs the response reader's fuzz target on 30,000 inputs made by mutating
// real server answers with a fixed seed, so every run tries the same inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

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
    "+ eyJzdGF0dXMiOiI0MDEifQ==\r\n",
    "a1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n* BYE [UNAVAILABLE] Too many connections\r\n",
};

const std::vector<std::string> kTokens = {"{", "}", "(", ")", "\"", "\\", "\r\n", "\n", "{5}\r\n", "{4294967296}",
                                          "~{3}", "NIL", "[", "]", "BODY[]<0>", "UID", "* ", "+", " ", std::string(1, '\0')};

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

TEST(ResponseFuzz, ThirtyThousandMutatedAnswersNeverCrashTheReader) {
    std::mt19937 random(20250305);
    for (int i = 0; i < 30000; ++i) {
        const std::string input = mutate(kSeeds[random() % kSeeds.size()], random);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
    SUCCEED();
}

}  // namespace
