// Release signatures: what verifies and what does not, with keys made by the
// test and, where Debian's minisign is installed, with keys and signatures
// made by that tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/updater/release_signature.hpp"
#include "core/text/base64.hpp"
#include "tests/support/app_process.hpp"
#include "tests/support/release_signer.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

// Runs release signatures through read_release_key and verify_release, first with keys and
// signatures made in the test and then with ones made by the minisign command-line tool. The key
// text is parsed once, and the resulting key is then checked against pairs of archive bytes and
// signature text. verify_release returns an empty optional when the signature holds and a failure
// text when it does not, so an empty result means success. The tool test needs /usr/bin/minisign
// and skips itself where that is absent.
TEST(ReleaseSignature, OnlyTheSignersUntouchedArchiveVerifies) {
    test::ReleaseSigner signer;
    test::ReleaseSigner stranger;
    const auto key = updater::read_release_key(signer.public_key_base64());
    ASSERT_TRUE(key);
    EXPECT_EQ(signer.public_key_base64().size(), 152u);  // the length a build's key has

    const auto archive = test::bytes_of("архив выпуска 0.83.0");
    auto flipped = archive;
    // Flips one bit and keeps the length. Cyrillic letters take two bytes in UTF-8, so index 5 is
    // the second byte of the third letter: 0x85 becomes 0x84.
    flipped[5] ^= 0x01;
    const auto good = signer.sign(archive);
    auto forged_comment = good;
    // Puts a 9 in front of the time value, so 1700 would become 91700, and leaves the rest of the
    // signature text alone. The signer's comment has to contain "timestamp:", because replace
    // throws when find returns npos.
    forged_comment.replace(forged_comment.find("timestamp:"), 10, "timestamp:9");

    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::string signature;
        bool verifies;
    };
    const Case cases[] = {
        {"over the digest", archive, good, true},
        {"over the archive itself", archive, signer.sign(archive, false), true},
        {"one byte flipped", flipped, good, false},
        {"another key", archive, stranger.sign(archive), false},
        {"trusted comment changed", archive, forged_comment, false},
        {"not a signature file", archive, "подпись", false},
        {"cut short", archive, good.substr(0, good.size() / 2), false},
    };
    for (const auto& c : cases) {
        const auto failure = updater::verify_release(c.data, c.signature, *key);
        // Each row goes through the same parsed key, so the outcome depends on the row's data and
        // signature alone.
        EXPECT_EQ(!failure, c.verifies) << c.what;
        if (failure) {
            EXPECT_NE(failure->find("signature"), std::string::npos) << c.what << ": " << *failure;
        }
    }
}

TEST(ReleaseSignature, AKeyThatIsNotAPublicKeyFileIsRefused) {
    // The last text is valid base64 and has the two lines of a key file, but its key line decodes
    // to only two bytes, so the refusal has to come from looking inside the decoded text.
    for (const auto& text : {std::string(), std::string("не base64"), text::base64_encode("untrusted comment: x\nRWQ=\n")})
        EXPECT_FALSE(updater::read_release_key(text)) << text;
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Closes the tool's input before waiting, so a prompt meets end of input instead of holding the
// test up. Returns -1 when wait gives no exit code within 30 seconds, which the callers'
// comparison with 0 reports as a failure.
int run_tool(const std::vector<std::string>& args, const std::filesystem::path& errors) {
    test::AppProcess tool("/usr/bin/minisign", {.args = args, .env = {}, .errors_file = errors});
    tool.close_input();
    const auto code = tool.wait(std::chrono::seconds(30));
    return code.value_or(-1);
}

TEST(ReleaseSignature, ReleasesSignedWithTheMinisignToolVerify) {
    if (!std::filesystem::exists("/usr/bin/minisign")) GTEST_SKIP() << "minisign is not installed";
    test::TempDir temp;
    const auto pub = temp / "release.pub", sec = temp / "release.key", archive = temp / "release.tar.gz";
    ASSERT_EQ(run_tool({"-G", "-W", "-p", pub.string(), "-s", sec.string()}, temp / "keygen.err"), 0)
        << test::read_file(temp / "keygen.err");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the tool opens the file.
    std::ofstream(archive, std::ios::binary) << "архив выпуска, подписанный инструментом";
    ASSERT_EQ(run_tool({"-S", "-s", sec.string(), "-m", archive.string(), "-t", "vorna-mail 0.83.0"}, temp / "sign.err"), 0)
        << test::read_file(temp / "sign.err");

    // The key handed over is the base64 of the whole .pub file, comment line included, not just
    // the key line inside it.
    const auto key = updater::read_release_key(text::base64_encode(test::read_file(pub)));
    ASSERT_TRUE(key);
    const auto signature = test::read_file(temp / "release.tar.gz.minisig");
    auto data = read_bytes(archive);
    EXPECT_EQ(updater::verify_release(data, signature, *key), std::nullopt);
    data.back() ^= 0x20;
    EXPECT_TRUE(updater::verify_release(data, signature, *key));
}

}  // namespace
