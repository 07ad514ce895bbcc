// The rules commands of many subsystems share: Moscow times, optional texts,
// loose JSON, meeting UIDs, display names, record lookups, failure texts, model
// download addresses and text match keys.
#include <gtest/gtest.h>

#include "app/commands/display_name.hpp"
#include "app/commands/download_sources.hpp"
#include "app/commands/failure_texts.hpp"
#include "app/commands/json_values.hpp"
#include "app/commands/match_key.hpp"
#include "app/commands/meeting_uid.hpp"
#include "app/commands/moscow_time.hpp"
#include "app/commands/optional_text.hpp"
#include "app/commands/record_lookup.hpp"

using namespace vrk;
using namespace vrk::commands;
using std::nullopt;
using std::optional;
using std::string;

namespace {

// The times are rounded down to the minute, also before 1970: -10'801 is one second before
// midnight in Moscow and shows 23:59 of the day before, where rounding towards zero would show
// 00:00.
TEST(MoscowTime, InstantsAreShownAtUtcPlusThree) {
    struct Case {
        std::int64_t unix;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{{0, "01.01.1970 03:00"},
                                           {1'704'061'800, "01.01.2024 01:30"},  // 31.12.2023 22:30 UTC
                                           {-10'800, "01.01.1970 00:00"},
                                           {-10'801, "31.12.1969 23:59"},
                                           {1'709'251'199, "01.03.2024 02:59"}})
        EXPECT_EQ(format_msk_datetime(c.unix), c.shown) << c.unix;

    using namespace std::chrono;
    const year_month_day day{year{2024}, March, std::chrono::day{10}};
    // The deadline is 18:00 by the given offset: 15:00 UTC at +3 hours, and 04:00 UTC of the next
    // day at -10 hours (-36'000 seconds).
    EXPECT_EQ(evening_deadline(day, kMoscowOffset), (OffsetInstant{1'710'082'800, kMoscowOffset}));  // 15:00 UTC
    EXPECT_EQ(evening_deadline(day, -36'000), (OffsetInstant{1'710'129'600, -36'000}));            // 11.03 04:00 UTC
    EXPECT_EQ(evening_deadline(nullopt, kMoscowOffset), nullopt);
    // The calendar type can hold 30 February without complaint, so the function has to check the
    // date and answer with nothing.
    EXPECT_EQ(evening_deadline(year_month_day{year{2024}, February, std::chrono::day{30}}, 0), nullopt);

    const std::int64_t now = 1'700'000'000;
    // Three days are 259'200 seconds and that limit is included; one second more is too old. A
    // moment in the future counts as recent.
    EXPECT_TRUE(within_last_three_days(now - 259'200, now));
    EXPECT_FALSE(within_last_three_days(now - 259'201, now));
    EXPECT_TRUE(within_last_three_days(now + 5, now));
    EXPECT_FALSE(within_last_three_days(nullopt, now));
}

// The helpers differ in what they keep. Trimming leaves a blank text present but empty;
// nonempty_string refuses just the empty text, so a single space passes; nonblank_string also
// refuses blanks, a no-break space included, and returns what it accepts untrimmed.
TEST(OptionalText, EmptyBlankAndTrimmed) {
    EXPECT_EQ(trim_option_string(string("  x y \n")), "x y");
    EXPECT_EQ(trim_option_string(string("   ")), "");
    EXPECT_EQ(trim_option_string(nullopt), nullopt);
    EXPECT_EQ(nonempty_string(string("")), nullopt);
    EXPECT_EQ(nonempty_string(string(" ")), " ");
    EXPECT_EQ(nonblank_string(string(" x ")), " x ");
    EXPECT_EQ(nonblank_string(string("  \u00a0")), nullopt);
    EXPECT_EQ(text_or_fallback(nullopt, "Почта"), "Почта");
    EXPECT_EQ(text_or_fallback(string("Работа"), "Почта"), "Работа");
}

// A number counts when it is written as an integer and fits 64 signed bits: 5.0 and 5e0 are
// refused despite their whole value, and one above the maximum gives nothing instead of wrapping
// round.
TEST(LooseJson, WholeNumbersAndSingleValues) {
    struct Case {
        const char* json;
        optional<std::int64_t> number;
    };
    for (const Case& c : std::vector<Case>{{"5", 5},
                                           {"-5", -5},
                                           {"5.0", nullopt},
                                           {"5e0", nullopt},
                                           {"9223372036854775807", INT64_MAX},
                                           {"9223372036854775808", nullopt},
                                           {"\"5\"", nullopt},
                                           {"null", nullopt}})
        EXPECT_EQ(json_value_as_i64(json::Value::parse(c.json)), c.number) << c.json;
    EXPECT_EQ(json_value_as_i64(nullopt), nullopt);

    EXPECT_EQ(parse_json_text(string(" {} ")), json::Value::object());
    // Blanks around the value are allowed, but anything else after it spoils the whole text.
    EXPECT_EQ(parse_json_text(string("{} x")), nullopt);
    EXPECT_EQ(parse_json_text(string("")), nullopt);
    EXPECT_EQ(parse_json_text(nullopt), nullopt);
}

TEST(MeetingUid, OursIsKeptAndANewOneNamesTheOrganisersDomain) {
    struct Case {
        string uid;
        bool kept;
    };
    // The prefix is matched with its letter case and may stand alone, and a blank of any width,
    // such as U+2003, spoils the UID. The last two cases set the length limit: 6 + 193 = 199
    // characters pass, 200 do not.
    for (const Case& c : std::vector<Case>{{"vorna-", true},
                                           {"vorna-1@firma.ru", true},
                                           {"vorna-1 2", false},
                                           {"vorna-1\u2003", false},
                                           {"VORNA-1", false},
                                           {"vorna", false},
                                           {"vorna-" + string(193, 'x'), true},
                                           {"vorna-" + string(194, 'x'), false}})
        EXPECT_EQ(meeting_uid_accepted(c.uid).has_value(), c.kept) << c.uid;
    EXPECT_EQ(meeting_uid_accepted(nullopt), nullopt);

    EXPECT_EQ(meeting_uid_or_new(string("vorna-7"), "a@b.ru", 1), "vorna-7");
    // The number passed in goes between the prefix and the part of the address after the "@".
    EXPECT_EQ(meeting_uid_or_new(nullopt, "boss@firma.ru", 1'700'000'000'123), "vorna-1700000000123@firma.ru");
    // With two "@" signs the domain is the piece between them, and without one the fixed word
    // "vorna" takes its place.
    EXPECT_EQ(meeting_uid_or_new(nullopt, "a@b@c", 5), "vorna-5@b");
    EXPECT_EQ(meeting_uid_or_new(nullopt, "local", 5), "vorna-5@vorna");
}

TEST(DisplayName, NamesThatOnlySpellTheAddressAreDropped) {
    struct Case {
        optional<string> name;
        const char* address;
        optional<string> accepted;
    };
    // Letter case, spaces, dots and hyphens are ignored when a name is compared with the part
    // before the "@". A name that is itself an address is dropped even if it is another one, and
    // so is a still encoded header word. An accepted name comes back with its blanks.
    for (const Case& c : std::vector<Case>{
             {"Ivan Petrov", "ivan.petrov@firma.ru", nullopt},
             {"IvanPetrov", "ivan-petrov@firma.ru", nullopt},
             {"IVAN", "ivan@firma.ru", nullopt},
             {"ivan@firma.ru", "other@firma.ru", nullopt},
             {"=?utf-8?b?0JjQstCw0L0=?=", "x@y.ru", nullopt},
             {"   ", "x@y.ru", nullopt},
             {nullopt, "x@y.ru", nullopt},
             {"  Иван Петров ", "ivan.petrov@firma.ru", "  Иван Петров "},
             {"Ivan Petrov", "ipetrov@firma.ru", "Ivan Petrov"},
         })
        EXPECT_EQ(accept_display_name(c.name, c.address), c.accepted) << c.name.value_or("-");
}

TEST(RecordLookup, AccountsServersAndMentions) {
    std::vector<mail::AccountSummary> accounts(2);
    accounts[0].id = "gmail:a@b.c";
    accounts[1].id = "yandex:x@y.ru";
    EXPECT_EQ(find_account_by_id(string("yandex:x@y.ru"), accounts)->id, "yandex:x@y.ru");
    EXPECT_EQ(find_account_by_id(string("none"), accounts), nullopt);
    EXPECT_EQ(find_account_by_id(nullopt, accounts), nullopt);
    // An account already found wins over the id; the id is looked up just when there is none.
    EXPECT_EQ(account_by_id_or(accounts[1], accounts, "gmail:a@b.c")->id, "yandex:x@y.ru");
    EXPECT_EQ(account_by_id_or(nullopt, accounts, "gmail:a@b.c")->id, "gmail:a@b.c");

    mail::Servers servers;
    // Servers without an address give an empty text, while no servers at all give nothing, so
    // callers can tell the two apart.
    EXPECT_EQ(servers_dav_address(servers), "");
    EXPECT_EQ(servers_with_dav(servers), nullopt);
    servers.caldav = "https://caldav.yandex.ru";
    EXPECT_EQ(servers_with_dav(servers), servers);
    EXPECT_EQ(servers_dav_address(nullopt), nullopt);

    // The helper is a template that needs just these two fields, so a local type will do. A
    // mention of the whole room counts for everyone, and user ids are compared with their letter
    // case.
    struct Mentions {
        bool room = false;
        std::vector<string> user_ids;
    };
    EXPECT_TRUE(mentions_user(optional<Mentions>(Mentions{true, {}}), "@me:x"));
    EXPECT_TRUE(mentions_user(optional<Mentions>(Mentions{false, {"@a:x", "@me:x"}}), "@me:x"));
    EXPECT_FALSE(mentions_user(optional<Mentions>(Mentions{false, {"@Me:x"}}), "@me:x"));
    EXPECT_FALSE(mentions_user(optional<Mentions>(), "@me:x"));

    struct Source {
        string kind, ref, msg, mailbox;
    };
    // The chat source is kept although its msg is empty; the telegram one is dropped although its
    // msg is filled.
    EXPECT_EQ(proposal_source_with_text(optional<Source>(Source{"chat", "acc|room", "", "acc"}))->ref, "acc|room");
    EXPECT_EQ(proposal_source_with_text(optional<Source>(Source{"telegram", "42", "7", ""})).has_value(), false);
    EXPECT_EQ(proposal_source_with_text(optional<Source>()).has_value(), false);
}

TEST(FailureTexts, FixedSentencesForCommonFailures) {
    EXPECT_EQ(message_or_not_found(optional<int>()).error().text(), "не найдено: сообщение");
    EXPECT_EQ(*message_or_not_found(optional<int>(3)), 3);
    EXPECT_EQ(client_id_or_error(optional<string>()).error().text(), "авторизация: нет client_id");
    // The argument's type decides the outcome: a text becomes an input/output error, a path passes
    // through as the value.
    EXPECT_EQ(io_error_to_string(string("папка загрузок не найдена")).error().text(),
              "ввод-вывод: папка загрузок не найдена");
    EXPECT_EQ(*io_error_to_string(std::filesystem::path("/tmp")), "/tmp");
    // The inner failure's own text, its "авторизация: " prefix included, follows the fixed
    // sentence. A good status stays good.
    EXPECT_EQ(token_save_error(CoreError::auth("хранилище недоступно")).error().text(),
              "Не удалось сохранить токен в защищённом хранилище: авторизация: хранилище недоступно");
    EXPECT_TRUE(token_save_error(Status()).ok());
}

TEST(ModelDownloads, TheMirrorComesFirst) {
    using V = std::vector<string>;
    const string address = "https://models.example.org/asr/model-v2.tar.bz2";
    EXPECT_EQ(model_download_sources(nullopt, address), V{address});
    // Slashes at the end of the mirror are cut, then "/models/" and the last piece of the address
    // are added, so the "asr" folder does not appear. The given address stays as the second
    // choice.
    EXPECT_EQ(model_download_sources(string("https://mirror.firma.ru//"), address),
              (V{"https://mirror.firma.ru/models/model-v2.tar.bz2", address}));
    // A mirror made of slashes alone is empty after the cut and counts as no mirror.
    EXPECT_EQ(model_download_sources(string("///"), address), V{address});
    // An address that ends in a slash has an empty last piece, and one without any slash is its
    // own last piece.
    EXPECT_EQ(model_download_sources(string("https://m"), "https://x/dir/"), (V{"https://m/models/", "https://x/dir/"}));
    EXPECT_EQ(model_download_sources(string("https://m"), "model.bin"), (V{"https://m/models/model.bin", "model.bin"}));
}

TEST(MatchKey, CaseSpacingAndPunctuationDoNotCount) {
    EXPECT_EQ(text_match_key("Позвонить Ивану, в 10!"), "позвонитьиванув10");
    // Lower case follows the place in the word: a capital sigma at the end becomes "ς", not "σ".
    EXPECT_EQ(text_match_key("ΟΔΟΣ"), "οδος");
    // A text without letters or digits gives an empty key, so two such texts have equal keys.
    EXPECT_EQ(text_match_key("  --  "), "");
    // The number sign is dropped as a symbol, while a digit of another script is kept as it is and
    // not turned into "3".
    EXPECT_EQ(text_match_key("Отчёт №٣"), "отчёт٣");
}

}  // namespace
