// Staged file chunks: the transfer id's form, lengths answered per chunk, the
// 2 ГБ limit, refused or unwritable transfers removed, idle transfers dropped,
// a taken transfer gone, and a large upload kept on disk rather than in memory.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/commands/staged_uploads.hpp"
#include "core/text/base64.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;
using namespace std::chrono_literals;
using commands::StagedUploads;

namespace {

class Staging : public ::testing::Test {
protected:
    std::shared_ptr<StagedUploads> make(commands::StagingLimits limits = {}) {
        return std::make_shared<StagedUploads>(io.get_executor(), temp.path() / "staged", limits,
                                               [this] { return now; });
    }
    static std::string text_of(const Result<std::uint64_t>& r) {
        return r ? std::to_string(*r) : r.error().text();
    }

    test::TempDir temp;
    boost::asio::io_context io;
    std::chrono::steady_clock::time_point now{};
};

TEST_F(Staging, TransferIdsHave16To64LettersDigitsOrHyphens) {
    struct Case {
        std::string id;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {std::string(15, 'a'), false}, {std::string(16, 'a'), true}, {std::string(64, 'Z'), true},
        {std::string(65, '0'), false}, {"abcdefgh-1234567", true},    {"abcdefgh_1234567", false},
        {"абвгдежзий", false},         {"abcdefgh 1234567", false},
    };
    auto uploads = make();
    for (const auto& c : cases) {
        EXPECT_EQ(StagedUploads::is_transfer_id(c.id), c.accepted) << c.id;
        EXPECT_EQ(text_of(uploads->append_chunk(c.id, "YWJj")), c.accepted ? "3" : "неверный номер передачи") << c.id;
    }
}

TEST_F(Staging, ChunksAppendInOrderAndATakenTransferIsGone) {
    auto uploads = make();
    const std::string id = "transfer-0000001";
    EXPECT_EQ(text_of(uploads->append_chunk(id, text::base64_encode("abc"))), "3");
    EXPECT_EQ(text_of(uploads->append_chunk(id, text::base64_encode("defgh"))), "8");
    EXPECT_EQ(text_of(uploads->append_chunk(id, "ZGVm")), "11");
    EXPECT_EQ(text_of(uploads->append_chunk(id, "ZG=m")), "файл не прочитался: знак «=» не на своём месте (позиция 2)");
    auto bytes = uploads->take(id);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "abcdefghdef");
    EXPECT_EQ(uploads->take(id).error().text(), "файл не дошёл — отправьте ещё раз");
    EXPECT_EQ(uploads->staged_bytes(), 0u);
}

TEST_F(Staging, TheLimitOfATransferIsExactAndARefusedTransferIsRemoved) {
    auto uploads = make({.entry_bytes = 6, .total_bytes = 100});
    const std::string id = "transfer-0000001";
    EXPECT_EQ(text_of(uploads->append_chunk(id, text::base64_encode("abc"))), "3");
    EXPECT_EQ(text_of(uploads->append_chunk(id, text::base64_encode("def"))), "6");
    EXPECT_EQ(text_of(uploads->append_chunk(id, text::base64_encode("g"))), "файл больше 2 ГБ");
    EXPECT_EQ(uploads->transfers(), 0u);
    EXPECT_EQ(uploads->staged_bytes(), 0u);

    // All transfers together are bounded too.
    auto shared = make({.entry_bytes = 6, .total_bytes = 8});
    EXPECT_EQ(text_of(shared->append_chunk("transfer-0000001", text::base64_encode("abcdef"))), "6");
    EXPECT_EQ(text_of(shared->append_chunk("transfer-0000002", text::base64_encode("abc"))),
              "слишком много файлов ждут отправки — отправьте или отмените часть из них");
    EXPECT_EQ(shared->staged_bytes(), 6u);
}

using StagingDeathTest = Staging;

TEST_F(StagingDeathTest, ATransferWhoseChunkCannotBeWrittenIsRemoved) {
    // Runs in a child: a disk that takes four more bytes, so the second chunk
    // fails halfway.
    auto fill_the_disk = [this] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit four{4, 4};
        ::setrlimit(RLIMIT_FSIZE, &four);
        auto uploads = make();
        const bool first = text_of(uploads->append_chunk("transfer-0000001", "YWJj")) == "3";
        const auto second = uploads->append_chunk("transfer-0000001", "ZGVm");
        const bool removed = !second.ok() && second.error().text().starts_with("ввод-вывод: ") &&
                             uploads->transfers() == 0 && uploads->staged_bytes() == 0;
        std::_Exit(first && removed ? 0 : 1);
    };
    EXPECT_EXIT(fill_the_disk(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Staging, ATransferIdleFor1200SecondsIsDropped) {
    auto uploads = make();
    const std::string id = "transfer-0000001";
    EXPECT_EQ(text_of(uploads->append_chunk(id, "YWJj")), "3");
    now += 1199s;
    EXPECT_EQ(text_of(uploads->append_chunk(id, "YWJj")), "6");
    now += 1200s;
    // The next chunk of any transfer first drops the idle ones: this one starts anew.
    EXPECT_EQ(text_of(uploads->append_chunk(id, "YWJj")), "3");
    now += 1200s;
    EXPECT_EQ(uploads->drop_idle(), 1u);
    EXPECT_EQ(uploads->transfers(), 0u);
}

TEST_F(Staging, TheSweeperDropsIdleTransfersAfterEachPause) {
    auto uploads = make();
    ASSERT_TRUE(uploads->append_chunk("transfer-0000001", "YWJj").ok());
    int pauses = 0;
    commands::SweepPause pause = [&]() -> boost::asio::awaitable<bool> {
        ++pauses;
        now += 1200s;
        co_return pauses < 3;
    };
    boost::asio::co_spawn(io, commands::sweep_idle_uploads(uploads, pause), boost::asio::detached);
    io.run();
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(uploads->transfers(), 0u);
}

std::uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

TEST(StagedUpload, AHundredMegabytesInChunksStayOnDisk) {
    test::TempDir temp;
    test::TestApp app{[] {
        commands::CommandTable table;
        table.sync<"stage_chunk", "id", "data">(
            [](StagedUploads& uploads, commands::CommandReply reply, std::string id, std::string data) {
                uploads.stage_later(std::move(id), std::move(data), std::move(reply));
            });
        return table;
    }()};
    app.managed().manage(std::make_shared<StagedUploads>(app.runtime().blocking_executor(), temp.path() / "staged"));

    std::string chunk(1024 * 1024, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 % 251);
    const std::string data = text::base64_encode(chunk);
    const std::uint64_t baseline = resident_bytes();
    std::uint64_t peak = baseline;
    for (int i = 1; i <= 100; ++i) {
        const auto answer = app.call_and_wait("stage_chunk", {{"id", "big-transfer-0001"}, {"data", data}});
        ASSERT_EQ(answer.json, std::to_string(static_cast<std::uint64_t>(i) * chunk.size()));
        peak = std::max(peak, resident_bytes());
    }
    EXPECT_LT(peak - baseline, 50u * 1024 * 1024);
}

}  // namespace
