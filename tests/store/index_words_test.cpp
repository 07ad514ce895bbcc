// Words split ahead for the full-text index: the index a connection of ours
// writes from them must be the one SQLite's own splitter writes, term by term
// and position by position, so that stores stay readable both ways.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/store/connection.hpp"
#include "core/store/index_words.hpp"

using namespace vrk;
using namespace vrk::store;

namespace {

constexpr const char* kIndexTable =
    "CREATE VIRTUAL TABLE t USING fts5(x, tokenize = 'unicode61 remove_diacritics 2');"
    "CREATE VIRTUAL TABLE v USING fts5vocab(t, 'instance');";

void run(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
}

void insert(sqlite3* db, const std::string& text) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO t (x) VALUES (?1)", -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
}

// Every (term, row, position) of the index, in order.
std::vector<std::string> index_of(sqlite3* db) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT term, doc, offset FROM v ORDER BY doc, offset", -1, &stmt, nullptr),
              SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0))) +
                      " " + std::to_string(sqlite3_column_int64(stmt, 1)) + ":" +
                      std::to_string(sqlite3_column_int64(stmt, 2)));
    sqlite3_finalize(stmt);
    return out;
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Texts that touch each rule of the splitter: folding of case and marks,
// separators, words longer than its working buffer, bytes that are no UTF-8,
// and every code point of the Basic Multilingual Plane, alone and run together.
std::vector<std::string> awkward_texts() {
    std::vector<std::string> texts = {
        "",
        "Счёт № 17/Б от 01.02.2024, ЙОД и йогурт; ЁЛКА",
        "Crème brûlée à la Ærø, STRASSE straße İstanbul ǅemal",
        "e\xCC\x81t\xC3\xA9 — café‑bar «кавычки» 'quotes' under_score hy-phen",
        "Ελληνικά ΣΊΣΥΦΟΣ 中文字符 日本語テキスト 한국어 😀 emoji👍🏽 ﬁ ligature",
        std::string(300, 'W') + " " + std::string(100, '\xD0') + "x",
        "broken \xFF\xFE utf8 \xC3 tail \xE2\x82",
        std::string("nul\0inside text", 15),
        "Re: Fwd: RE: Вопрос по договору №45-ДП\r\n\r\n> цитата\r\n>> ещё",
    };
    std::string spaced, joined;
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        spaced += utf8(c) + " ";
        joined += utf8(c);
    }
    texts.push_back(spaced);
    texts.push_back(joined);
    return texts;
}

struct PlainSqlite {
    sqlite3* db = nullptr;
    PlainSqlite() { sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr); }
    ~PlainSqlite() { sqlite3_close_v2(db); }
};

TEST(IndexWords, WordsSplitAheadIndexAsSqlitesOwnSplitter) {
    const auto texts = awkward_texts();
    std::vector<SplitWords> splits;
    for (const auto& text : texts) {
        auto split = split_index_words(text);
        ASSERT_TRUE(split) << text;
        splits.push_back(std::move(*split));
    }

    PlainSqlite plain;
    run(plain.db, kIndexTable);
    for (const auto& text : texts) insert(plain.db, text);

    auto ours = Connection::open(":memory:");
    ASSERT_TRUE(ours.ok());
    run(ours->handle(), kIndexTable);
    {
        PresplitWords presplit;
        for (std::size_t i = 0; i < texts.size(); ++i) presplit.add(texts[i], splits[i]);
        for (const auto& text : texts) insert(ours->handle(), text);
    }
    const auto expected = index_of(plain.db);
    EXPECT_GT(expected.size(), 10'000u);
    EXPECT_EQ(index_of(ours->handle()), expected);

    // Each side's index checks out against a splitter of the other side.
    run(ours->handle(), "INSERT INTO t (t) VALUES ('integrity-check')");
    run(plain.db, "INSERT INTO t (t) VALUES ('integrity-check')");
}

TEST(IndexWords, OnlyTheIndexRulesAndStoredTextsTakeSplits) {
    auto conn = Connection::open(":memory:");
    ASSERT_TRUE(conn.ok());
    sqlite3* db = conn->handle();
    run(db, kIndexTable);
    run(db, "CREATE VIRTUAL TABLE other USING fts5(x, tokenize = 'unicode61');"
            "CREATE VIRTUAL TABLE other_v USING fts5vocab(other, 'instance');");
    // A split that is not the text's shows which path the index took.
    const auto foreign = split_index_words("подменённые слова");
    ASSERT_TRUE(foreign);
    {
        PresplitWords presplit;
        presplit.add("исходный текст", *foreign);
        insert(db, "исходный текст");
        insert(db, "другой текст");
        run(db, "INSERT INTO other (x) VALUES ('исходный текст')");
    }
    insert(db, "исходный текст");
    EXPECT_EQ(index_of(db), (std::vector<std::string>{"подменённые 1:0", "слова 1:1", "другой 2:0", "текст 2:1",
                                                      "исходный 3:0", "текст 3:1"}));
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT group_concat(term, ' ') FROM other_v", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const std::string other_terms = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    EXPECT_EQ(other_terms.find("подмен"), std::string::npos) << other_terms;
    sqlite3_finalize(stmt);
    // Queries split their words themselves.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE t MATCH 'ИСХОДНЫЙ'", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    sqlite3_finalize(stmt);
}

}  // namespace
