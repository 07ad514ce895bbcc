// Row readers of the trash, proposal sync, event files, invitations and
// protocols, and the two matching scans over letter vectors and person names.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "core/calendar/event_files.hpp"
#include "core/persons/person_name_scan.hpp"
#include "core/proposals/proposal_sync_pending.hpp"
#include "core/semantic/vector_match.hpp"
#include "core/store/rows_outside_mail.hpp"
#include "tests/reads/seeded_store.hpp"

using namespace vrk;

namespace {

// Fixture for queries that come as a constant with a matching from_row. read() runs the two
// together, because the columns a query yields have to suit the reader that takes them.
class OutsideMail : public test::SeededStore {
protected:
    // The vector type follows from the reader. Stripping the reference from decltype(*rows) gives
    // both arms of the conditional the same type; on failure the error is recorded and an empty
    // vector returned.
    template <class F>
    auto read(std::string_view sql, std::initializer_list<store::SqlParam> params, F reader) {
        auto conn = store().lock();
        auto rows = conn->query_rows(sql, params, reader);
        EXPECT_TRUE(rows.ok()) << rows.error().text();
        return rows.ok() ? std::move(*rows) : std::remove_cvref_t<decltype(*rows)>{};
    }
};

TEST_F(OutsideMail, TrashNewestFirstAndSameSecondByNewerId) {
    exec(R"sql(
INSERT INTO trash (id, kind, title, detail, account_id, data, deleted_at) VALUES
    (1, 'task', 'Старое', '', '', '{}', 100), (2, 'signature', 'Моя', 'подпись', '', '{}', 200),
    (3, 'draft', 'Черновик', '', 'work', '{}', 200);
)sql");
    // Items 2 and 3 were both deleted at 200, so the higher id goes first; item 1, deleted at 100,
    // is last.
    auto items = read(store::kTrashItemsQuery, {}, &store::TrashItem::from_row);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], (store::TrashItem{3, "draft", "Черновик", "", 200, "work"}));
    EXPECT_EQ(items[1].id, 2);
    EXPECT_EQ(items[2].id, 1);
}

TEST_F(OutsideMail, ProposalSyncPendingSkipsAcknowledgedAndOrphanedEntries) {
    // An entry is pending while local_seq is ahead of ack_seq: p-1 has 2 against 1 and p-4 has 1
    // against 0. p-2 has 3 against 3 and is done. p-3 is ahead too, but has no proposal left to
    // send.
    exec(R"sql(
INSERT INTO proposal_sync_entries (sync_id, proposal_id, revision, local_seq, ack_seq) VALUES
    ('p-1', 1, 4, 2, 1), ('p-2', 2, 0, 3, 3), ('p-3', NULL, 0, 5, 1), ('p-4', 4, 1, 1, 0);
)sql");
    auto pending = read(proposals::kProposalSyncPendingQuery, {}, &proposals::ProposalSyncPending::from_row);
    EXPECT_EQ(pending, (std::vector<proposals::ProposalSyncPending>{{"p-1", 1, 4, 2}, {"p-4", 4, 1, 1}}));
}

TEST_F(OutsideMail, EventFilesWithSizesOnly) {
    exec(R"sql(
INSERT INTO event_files (account_id, uid, file_id, name, mime, bytes, created_at) VALUES
    ('work', 'u1', 'f2', 'agenda.pdf', 'application/pdf', X'25504446', 2),
    ('work', 'u1', 'f1', 'empty.txt', 'text/plain', X'', 1),
    ('work', 'u2', 'f3', 'other.txt', 'text/plain', X'00', 1);
)sql");
    // f1 precedes f2 although it was inserted second. The bytes themselves are not read out, just
    // their length: four for X'25504446' and 0 for the empty file, which is still listed. The file
    // of u2 stays out.
    auto files = read(calendar::kEventFilesQuery, {"work", "u1"}, &calendar::EventFileInfo::from_row);
    EXPECT_EQ(files, (std::vector<calendar::EventFileInfo>{{"f1", "empty.txt", "text/plain", 0},
                                                          {"f2", "agenda.pdf", "application/pdf", 4}}));
}

TEST_F(OutsideMail, InvitationsOutsideSharedBoxesAndProtocols) {
    exec(R"sql(
INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('work', 'gmail', 'me@x.ru', 'W', 1);
INSERT INTO mailboxes (id, account_id, name, role) VALUES (1, 'work', 'INBOX', 'inbox'),
    (2, 'work', 'shared', 'shared:box@x.ru');
INSERT INTO messages (id, account_id, mailbox_id, uid, date, ics) VALUES
    (1, 'work', 1, 1, 20, 'BEGIN:VCALENDAR 1'), (2, 'work', 2, 2, 10, 'BEGIN:VCALENDAR 2'),
    (3, 'work', 1, 3, 10, 'BEGIN:VCALENDAR 3'), (4, 'work', 1, 4, 5, NULL);
INSERT INTO protocols (id, account_id, room_id, call_id, title, started_at, data, created_at, updated_at) VALUES
    (1, 'work', 'r', 'c1', 'Планёрка', 100, '{}', 1, 1), (2, 'work', 'r', 'c2', 'Обзор', 200, '{"a":1}', 1, 1);
)sql");
    // Letter 2 lies in a shared box and letter 4 has no ics, so both drop out. The rest come
    // oldest first: letter 3 of date 10, then letter 1 of date 20.
    auto invitations = read(store::kInvitationLettersQuery, {}, &store::IdTextPair::from_row);
    EXPECT_EQ(invitations, (std::vector<store::IdTextPair>{{3, "work", "BEGIN:VCALENDAR 3"},
                                                          {1, "work", "BEGIN:VCALENDAR 1"}}));
    // The same record type serves both queries: its middle field is the account for a letter and
    // the title for a protocol. Here the latest start comes first.
    auto protocols = read(store::kProtocolDigestQuery, {}, &store::IdTextPair::from_row);
    EXPECT_EQ(protocols, (std::vector<store::IdTextPair>{{2, "Обзор", "{\"a\":1}"}, {1, "Планёрка", "{}"}}));
}

// Builds a vector blob byte by byte, lowest byte first, so the result does not depend on the byte
// order of the machine: 1.5f is 0x3FC00000 and becomes 00 00 C0 3F. extra_bytes appends a tail
// that makes no whole number.
store::Blob floats(std::initializer_list<float> values, std::size_t extra_bytes = 0) {
    store::Blob out;
    for (float v : values) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    out.insert(out.end(), extra_bytes, 0xFF);
    return out;
}

TEST(VectorDecoding, LittleEndianFloatsAndTrailingBytesIgnored) {
    // Ten bytes: two floats of four bytes each and a tail of two, which is dropped.
    EXPECT_EQ(semantic::decode_vector(floats({1.5f, -2.0f}, 2)), (std::vector<float>{1.5f, -2.0f}));
    // Only the common length counts: 1*1 + 2*2, the third component has no partner.
    EXPECT_EQ(semantic::dot_product({1.0f, 2.0f, 100.0f}, {1.0f, 2.0f}), 5.0f);
}

// A letter matches when its product with at least one query vector reaches the threshold. Each
// seeded letter stands for one reason to pass or to be left out; letters 1 and 2 are the ones that
// pass.
TEST_F(OutsideMail, VectorScanMatchesAnyQueryVectorAtTheThreshold) {
    exec(R"sql(
INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('work', 'gmail', 'me@x.ru', 'W', 1);
INSERT INTO mailboxes (id, account_id, name, role) VALUES (1, 'work', 'INBOX', 'inbox'), (2, 'work', 'Spam', 'junk');
INSERT INTO messages (id, account_id, mailbox_id, uid, date) VALUES
    (1, 'work', 1, 1, 100), (2, 'work', 1, 2, 100), (3, 'work', 1, 3, 100), (4, 'work', 2, 4, 100),
    (5, 'work', 1, 5, 100), (6, 'work', 1, 6, 100), (7, 'work', 1, 7, 100), (8, 'work', 1, 8, 10);
INSERT INTO analyzed (message_id, at) VALUES (6, 1);
)sql");
    {
        // This lock must end with the block, as the scan below takes its own.
        auto conn = store().lock();
        const std::pair<int, store::Blob> vectors[] = {
            {1, floats({1.0f, 0.0f})},          // exactly 0.8 against {0.8, …}
            {2, floats({0.0f, 1.0f}, 2)},       // 10 bytes: two numbers; matches the second query
            {3, floats({0.1f, 0.1f})},          // too far from both
            {4, floats({1.0f, 0.0f})},          // junk folder
            {5, store::Blob{0x01, 0x02}},       // no whole number: product 0
            {6, floats({1.0f, 0.0f})},          // already analysed
        };
        for (const auto& [id, vec] : vectors)
            ASSERT_TRUE(conn->execute("INSERT INTO embeddings (message_id, vec) VALUES (?1, ?2)", {id, vec}).ok());
        // An unreadable vector is passed over; a letter older than the start is not looked at.
        ASSERT_TRUE(conn->execute("INSERT INTO embeddings (message_id, vec) VALUES (7, 'текст')").ok());
        ASSERT_TRUE(conn->execute("INSERT INTO embeddings (message_id, vec) VALUES (8, ?1)", {floats({1.0f})}).ok());
    }
    // Letter 1 gives 1 * 0.8 = 0.8 with the first query, whose 5.0 has no partner, and equality is
    // enough. Letter 2 gives 0.9 with the second. Letter 3 reaches just 0.08 and 0.09.
    const std::vector<std::vector<float>> queries = {{0.8f, 0.0f, 5.0f}, {0.0f, 0.9f}};
    // Letter 8 has the date 10 and so falls before this start.
    const store::SqlParam since[] = {50};
    auto conn = store().lock();
    auto ids = semantic::vector_match_scan(*conn, semantic::kRecentVectorsQuery, since, queries, 0.8f);
    ASSERT_TRUE(ids.ok()) << ids.error().text();
    EXPECT_EQ(*ids, (std::vector<std::int64_t>{1, 2}));

    // With a threshold of 0 even a zero product would pass, but without query vectors there is no
    // product to compare, so nothing matches.
    auto none = semantic::vector_match_scan(*conn, semantic::kRecentVectorsQuery, since, {}, 0.0f);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());

    // The query needs a start date. Without one the scan returns the error, although it passes
    // over single unreadable vectors.
    auto bad = semantic::vector_match_scan(*conn, semantic::kRecentVectorsQuery, {}, queries, 0.8f);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text(), "хранилище: Wrong number of parameters passed to query. Got 0, needed 1");
}

TEST(NameKey, OrderCaseYoAndShortWords) {
    // The key is lower-cased, "ё" becomes "е", one-letter words are dropped and the rest sorted:
    // "Иванов П. Пётр" loses "П." and becomes "иванов петр". Words of two letters stay, as in "Ян
    // Ли"; a name of one letter leaves an empty key.
    const std::pair<const char*, const char*> cases[] = {
        {"Пётр Иванов", "иванов петр"},
        {"ИВАНОВ петр", "иванов петр"},
        {"Иванов П. Пётр", "иванов петр"},
        {"Ян Ли", "ли ян"},
        {"a", ""},
    };
    for (auto [name, key] : cases) EXPECT_EQ(persons::name_key(name), key) << name;
}

TEST_F(OutsideMail, PersonScanFindsTheSameWordsInAnyOrder) {
    exec(R"sql(
INSERT INTO persons (id, name, created_at, updated_at) VALUES
    (1, 'Пётр Иванов', 1, 1), (2, 'ИВАНОВ петр', 1, 1), (3, 'Иванов П. Петр', 1, 1),
    (4, 'Пётр Сидоров', 1, 1), (5, X'00', 1, 1), (6, 'Иванов Петр Сергеевич', 1, 1);
)sql");
    auto conn = store().lock();
    // The scan compares keys, and here the key is "иванов петр". Person 3 matches because the
    // initial is dropped, person 6 does not because the patronymic is a third word. Person 5 has a
    // blob for a name and is passed over without failing the scan.
    auto ids = persons::person_name_scan(*conn, persons::kPersonNamesQuery, {}, persons::name_key("петр иванов"));
    ASSERT_TRUE(ids.ok()) << ids.error().text();
    EXPECT_EQ(*ids, (std::vector<std::int64_t>{1, 2, 3}));

    // An unreadable row is skipped, but a query that cannot run at all is an error.
    auto bad = persons::person_name_scan(*conn, "SELECT id, name FROM nowhere", {}, "x");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind(), CoreError::Kind::Storage);
}

}  // namespace
