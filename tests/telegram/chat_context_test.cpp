// The Telegram conversations given to model prompts, read from a real cache
// file and a real main store: the marks of media messages, who spoke, which
// linked chats count for a person, the character budget, which chats wait for
// the user, and no text at all while start-up has not handed the cache over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/chat/transcript_lines.hpp"
#include "core/telegram/chat_context.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {
namespace {

class ChatContext : public ::testing::Test, public MailStore {
protected:
    ChatContext() {
        setenv("TZ", "UTC", 1);
        tzset();
        auto opened = telegram::TgStore::open(dir.path() / "telegram.sqlite");
        EXPECT_TRUE(opened.ok());
        cache = *opened;
    }
    void tg(const std::string& sql) { ASSERT_TRUE(raw.exec_batch(sql).ok()) << sql; }
    std::vector<std::string> texts(std::int64_t chat) {
        std::vector<std::string> out;
        for (const auto& line : telegram::tg_chat_lines(*cache, chat, 20)) out.push_back(line.who + "|" + line.text);
        return out;
    }

    TempDir dir;
    std::shared_ptr<telegram::TgStore> cache;
    // A second connection to the cache file for writing the fixture rows.
    store::Connection raw = *store::Connection::open((dir.path() / "telegram.sqlite").string());
};

TEST_F(ChatContext, LinesMarkMediaAndNameTheSpeakers) {
    tg("INSERT INTO chats (id, kind, title) VALUES (1, 'group', 'Проект'), (2, 'user', 'Анна'), (77, 'user', 'Борис');"
       "INSERT INTO messages (chat_id, id, ts, out, sender_id, sender, text, kind, file, transcript) VALUES "
       "(1, 1, 100, 0, 0, '', '', 'voice', '', 'перезвоню вечером'),"
       "(1, 2, 101, 0, 0, 'Вера', '', 'voice', '', ''),"
       "(1, 3, 102, 0, 77, '', ' \n ', 'text', '', ''),"
       "(1, 4, 103, 0, 77, '', '', 'photo', '', ''),"
       "(1, 5, 104, 1, 0, '', 'вот', 'file', 'отчёт.pdf', ''),"
       "(1, 6, 105, 0, 5, '', 'за', 'poll', '', ''),"
       "(1, 7, 106, 0, 0, '', 'x', 'dice', '', ''),"
       "(1, 8, 107, 0, 0, '', 'смотри', 'video', 'clip.mp4', ''),"
       "(2, 1, 100, 0, 0, '', 'привет', 'text', '', '');");
    EXPECT_EQ(texts(1), (std::vector<std::string>{
                            "Участник|[голосовое, расшифровка] перезвоню вечером ",
                            "Вера|[голосовое сообщение] ",
                            "Борис|[фото] ",
                            "Вы|[файл «отчёт.pdf»] вот",
                            "Участник|[опрос] за",
                            "Участник|[] x",
                            "Участник|[видео «clip.mp4»] смотри",
                        }));
    EXPECT_EQ(texts(2), std::vector<std::string>{"Анна|привет"}) << "in a private chat the other side is the chat";
    EXPECT_EQ(texts(3), std::vector<std::string>{}) << "an unknown chat has no lines";
}

TEST_F(ChatContext, TranscriptKeepsTheNewestWithinTheBudget) {
    const std::vector<chat::ChatLine> lines = {
        {"Анна", "первое", 60'000, false},
        {"Вы", "второе\nсообщение", 120'000, true},
        {"Анна", std::string(2000, 'x'), 180'000, false},
    };
    EXPECT_EQ(chat::chat_transcript_lines(lines, 10'000),
              "[01.01 00:01] Анна: первое\n[01.01 00:02] Вы (вы): второе сообщение\n[01.01 00:03] Анна: " +
                  std::string(1500, 'x'));
    EXPECT_EQ(chat::chat_transcript_lines(lines, 10), "[01.01 00:03] Анна: " + std::string(1500, 'x'))
        << "the newest line stays whatever the budget";
}

TEST_F(ChatContext, PersonsLinkedChatsMarkedForAnalysis) {
    exec("INSERT INTO persons (id, name, created_at, updated_at) VALUES (1, 'Анна', 0, 0), (2, 'Борис', 0, 0);"
         "INSERT INTO person_emails (email, person_id) VALUES ('anna@x.ru', 1), ('anna@home.ru', 1), ('boris@x.ru', 2);"
         "INSERT INTO person_links (kind, key, person_id, confirmed, at) VALUES "
         "('tg', '10', 1, 1, 1), ('tg', '11', 1, 0, 2), ('tg', '12', 1, 1, 3), ('chat', '10', 1, 1, 4),"
         "('tg', '+13', 2, 1, 1), ('tg', 'abc', 2, 1, 2)");
    tg("INSERT INTO chats (id, kind, title, analyze) VALUES (10, 'user', 'Анна', 1), (11, 'user', 'Анна 2', 1), "
       "(12, 'user', 'Анна 3', 0), (13, 'user', 'Борис', 1);"
       "INSERT INTO messages (chat_id, id, ts, text) VALUES (10, 1, 60, 'договорились'), (11, 1, 60, 'скрыто'), "
       "(12, 1, 60, 'не анализировать'), (13, 1, 120, 'жду');");

    const std::string expected = "Telegram с «Анна»:\n[01.01 00:01] Анна: договорились\n\n"
                                 "Telegram с «Борис»:\n[01.01 00:02] Борис: жду";
    EXPECT_EQ(telegram::chat_text_for_context(*cache, store(), {"ANNA@x.ru", "nobody@x.ru", "anna@home.ru", "boris@x.ru"}),
              expected);

    telegram::set_context_store(nullptr);
    EXPECT_EQ(telegram::tg_chat_text_for_context(store(), {"anna@x.ru"}), "");
    telegram::set_context_store(cache);
    EXPECT_EQ(telegram::tg_chat_text_for_context(store(), {"anna@x.ru", "boris@x.ru"}), expected);
    telegram::set_context_store(nullptr);
}

TEST_F(ChatContext, ChatsWaitingForTheUserNewestFirstPinnedAheadOfEquals) {
    // Left out: nothing unread, the user spoke last, not chosen, not enabled,
    // the saved-messages chat; its title in another case is an ordinary chat.
    tg("INSERT INTO chats (id, kind, title, enabled, unread, last_ts, last_out, analyze, pinned, last_text) VALUES "
       "(1, 'user', 'Старый', 1, 2, 100, 0, 1, 0, 'а'), (2, 'group', 'Закреплён', 1, 1, 100, 0, 1, 1, 'б'), "
       "(3, 'user', 'Новый', 1, 5, 200, 0, 1, 0, 'в'), (4, 'user', 'Прочитан', 1, 0, 300, 0, 1, 0, ''), "
       "(5, 'user', 'Мой ответ', 1, 1, 300, 1, 1, 0, ''), (6, 'user', 'Без анализа', 1, 1, 300, 0, 0, 0, ''), "
       "(7, 'user', 'Выключен', 0, 1, 300, 0, 1, 0, ''), (8, 'user', 'Избранное', 1, 1, 300, 0, 1, 0, ''), "
       "(9, 'user', 'избранное', 1, 1, 50, 0, 1, 0, 'г')");
    auto titles = [&](std::size_t limit) {
        std::vector<std::string> out;
        for (const auto& c : telegram::enabled_chats_for_context(*cache, limit)) out.push_back(c.title);
        return out;
    };
    EXPECT_EQ(titles(30), (std::vector<std::string>{"Новый", "Закреплён", "Старый", "избранное"}));
    EXPECT_EQ(titles(2), (std::vector<std::string>{"Новый", "Закреплён"}));
    EXPECT_TRUE(titles(0).empty());
    EXPECT_EQ(telegram::enabled_chats_for_context(*cache, 1).front(),
              (telegram::TgContextChat{3, "Новый", "user", 5, "в", 200}));

    telegram::set_context_store(nullptr);
    EXPECT_TRUE(telegram::tg_enabled_chats_for_context(30).empty());
}

}  // namespace
}  // namespace vrk::test
