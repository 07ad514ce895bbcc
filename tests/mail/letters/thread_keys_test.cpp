// Which conversation a letter joins: pairs of letters stored in both orders;
// a conversation keyed by its oldest letter once settled; random mailboxes
// stored in random orders and batches, against a plain statement of the rule;
// a store made before the thread links; links of removed letters; the keys the
// opening gives to letters of an old store.
#include "core/mail/letters/thread_keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "core/mail/letters/letter_storing.hpp"
#include "core/mail/parse/address_lists.hpp"
#include "core/mail/parse/subject.hpp"
#include "core/mail/letters/store_open_hooks.hpp"
#include "core/mail/letters/thread_totals.hpp"
#include "core/text/unicode.hpp"
#include "tests/mail/letters/fetched_letter.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::mail {
namespace {

using test::Fetched;

constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kDate = 1'750'000'000;

// A letter with the folder it is fetched from.
struct Placed {
    Fetched letter;
    std::string role = "inbox";
    std::string account = "a1";

    std::string name() const { return account + "|" + role + "|" + std::to_string(letter.uid); }
};

std::vector<std::string> rows(test::MailStore& mail, const std::string& sql) {
    auto conn = mail.store().lock();
    auto out = store::collect_string_rows(*conn, sql);
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error().text());
    return out.ok() ? *out : std::vector<std::string>{};
}

// What a store holds after the letters are stored in `batches` (positions in
// `letters`; a batch is of one folder) and the keys settled: the key of every
// letter by its name, and the thread totals.
struct Outcome {
    std::map<std::string, std::string> keys;
    std::vector<std::string> totals;
};

void expect_same(const Outcome& got, const Outcome& expected) {
    EXPECT_EQ(got.keys, expected.keys);
    EXPECT_EQ(got.totals, expected.totals);
}

Outcome store_in(const std::vector<Placed>& letters, const std::vector<std::vector<std::size_t>>& batches,
                 std::int64_t* unsettled_before = nullptr) {
    test::MailStore mail;
    // Every account and folder first: the user's own addresses stay the same throughout.
    for (const auto& l : letters) mail.mailbox(l.account, l.role);
    EXPECT_TRUE(prepare_thread_totals(mail.store()).ok());
    for (const auto& batch : batches) {
        std::vector<ParsedLetter> parsed;
        for (std::size_t i : batch) parsed.push_back(letters[i].letter.letter());
        const Placed& first = letters[batch.front()];
        auto stored = insert_messages(mail.store(), first.account, mail.mailbox(first.account, first.role), parsed);
        EXPECT_TRUE(stored.ok()) << (stored.ok() ? "" : stored.error().text());
    }
    if (unsettled_before) *unsettled_before = test::scalar(mail.store(), "SELECT COUNT(*) FROM thread_keys_unsettled");
    auto settled = settle_thread_keys(mail.store());
    EXPECT_TRUE(settled.ok()) << (settled.ok() ? "" : settled.error().text());
    Outcome out;
    for (const auto& row : rows(mail, "SELECT m.account_id || '|' || b.role || '|' || m.uid || char(10) || "
                                      "m.thread_key FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id")) {
        const auto cut = row.find('\n');
        out.keys[row.substr(0, cut)] = row.substr(cut + 1);
    }
    // The newest letter by its date and key: of letters of one date, the one
    // stored last is listed, which is the order's.
    out.totals = rows(mail, "SELECT t.folder || '|' || t.account_id || '|' || t.letters || '|' || t.unread || '|' || "
                            "t.newest_date || '|' || m.thread_key FROM thread_totals t JOIN messages m ON m.id = "
                            "t.newest_id ORDER BY 1");
    EXPECT_EQ(test::scalar(mail.store(), "SELECT COUNT(*) FROM thread_keys_unsettled"), 0);
    return out;
}

// Each letter in a call of its own, in the given order.
std::vector<std::vector<std::size_t>> one_by_one(std::vector<std::size_t> order) {
    std::vector<std::vector<std::size_t>> batches;
    for (std::size_t i : order) batches.push_back({i});
    return batches;
}

TEST(ThreadKeys, TwoLettersAreOneConversationWhenTheyLinkInEitherOrder) {
    const Fetched a{.uid = 1, .subject = "Договор поставки", .date = kDate, .message_id = "a@x"};
    struct Case {
        const char* what;
        Placed a;
        Placed b;
        bool joined;
    };
    const Case cases[] = {
        {"a reply, whatever its subject", {a}, {{.uid = 2, .subject = "Привет", .message_id = "b@x", .refs = {"a@x"}}},
         true},
        {"named in the middle of the refs",
         {a},
         {{.uid = 2, .subject = "Привет", .message_id = "b@x", .refs = {"x@x", "a@x", "y@x"}}},
         true},
        {"a copy in another folder", {a}, {{.uid = 1, .subject = "Иное", .message_id = "a@x"}, "sent"}, true},
        {"another account's reply",
         {a},
         {{.uid = 2, .subject = "Привет", .message_id = "b@x", .refs = {"a@x"}}, "inbox", "a2"},
         false},
        {"the same subject and partner 30 days later",
         {a},
         {{.uid = 2, .subject = "RE:  Fwd: договор   ПОСТАВКИ", .date = kDate + 30 * kDay, .message_id = "b@x"}},
         true},
        {"30 days earlier", {a}, {{.uid = 2, .date = kDate - 30 * kDay, .message_id = "b@x"}}, true},
        {"a second past 30 days", {a}, {{.uid = 2, .date = kDate + 30 * kDay + 1, .message_id = "b@x"}}, false},
        {"another partner", {a}, {{.uid = 2, .from = "other@elsewhere.ru", .message_id = "b@x"}}, false},
        {"the partner in copy",
         {a},
         {{.uid = 2, .from = "other@elsewhere.ru", .message_id = "b@x", .to = "Partner@Supplier.ru"}},
         true},
        {"only the user's own addresses",
         {{.uid = 1, .from = "A1@corp.ru", .message_id = "a@x"}},
         {{.uid = 2, .from = "a1@corp.ru", .message_id = "b@x"}},
         false},
        {"a subject too short to group by",
         {{.uid = 1, .subject = "Привет", .message_id = "a@x"}},
         {{.uid = 2, .subject = "Re: Привет", .message_id = "b@x"}},
         false},
        {"no Message-ID on either, the same subject and partner",
         {{.uid = 1}},
         {{.uid = 2, .date = kDate + kDay}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Placed> letters = {c.a, c.b};
        const Outcome forward = store_in(letters, one_by_one({0, 1}));
        const Outcome backward = store_in(letters, one_by_one({1, 0}));
        expect_same(backward, forward);
        EXPECT_EQ(forward.keys.at(c.a.name()) == forward.keys.at(c.b.name()), c.joined);
    }
}

TEST(ThreadKeys, ALoneLetterOpensItsOwnKey) {
    test::MailStore mail;
    struct Case {
        const char* what;
        Fetched letter;
        std::string expected;
    };
    const Case cases[] = {
        {"a subject to group by", {.uid = 17, .subject = "RE: Договор  ПОСТАВКИ", .message_id = "m1@x"},
         "s:договор поставки|m1@x"},
        {"six characters", {.uid = 17, .subject = "Привет", .message_id = "m1@x"}, "id:m1@x"},
        {"seven after the prefix goes", {.uid = 17, .subject = "Re: Привет!", .message_id = "m1@x"}, "id:m1@x"},
        {"empty subject", {.uid = 17, .subject = "", .message_id = "m1@x"}, "id:m1@x"},
        {"no subject", {.uid = 17, .subject = "(без темы)", .message_id = "m1@x"}, "id:m1@x"},
        {"no Message-ID, short subject", {.uid = 17, .subject = "Привет"}, "id:17-1750000000"},
        {"no Message-ID, long subject", {.uid = 17}, "s:договор поставки|17-1750000000"},
        // An empty Message-ID names nothing: sharing it would merge strangers' letters.
        {"empty Message-ID", {.uid = 17, .subject = "Привет", .message_id = ""}, "id:17-1750000000"},
    };
    for (const auto& c : cases) {
        auto conn = mail.store().lock();
        auto key = assign_thread_keys(*conn, "a1", c.letter.letter());
        ASSERT_TRUE(key.ok()) << key.error().text();
        EXPECT_EQ(*key, c.expected) << c.what;
    }
}

// Letters arriving newest first: each joins the conversation under the key it
// has, which waits to be settled; settling renames it once to the key of its
// oldest letter, and the thread totals follow every rename.
TEST(ThreadKeys, AConversationSettlesOnTheKeyOfItsOldestLetter) {
    test::MailStore mail;
    const std::int64_t inbox = mail.mailbox("a1", "inbox");
    auto store = [&](const std::vector<Fetched>& batch) {
        std::vector<ParsedLetter> parsed;
        for (const auto& f : batch) parsed.push_back(f.letter());
        auto stored = insert_messages(mail.store(), "a1", inbox, parsed);
        ASSERT_TRUE(stored.ok()) << stored.error().text();
    };
    ASSERT_TRUE(prepare_thread_totals(mail.store()).ok());
    auto keys = [&] { return rows(mail, "SELECT uid || ' ' || thread_key FROM messages ORDER BY uid"); };
    auto totals = [&] { return rows(mail, "SELECT letters || ' ' || unread FROM thread_totals ORDER BY 1"); };

    // Two conversations of one partner on different subjects: 3 letters and 1.
    store({{.uid = 5, .subject = "Счёт на оплату", .date = kDate + 5 * kDay, .message_id = "c@x", .refs = {"b@x"}},
           {.uid = 4, .subject = "Счёт на оплату", .date = kDate + 4 * kDay, .message_id = "b@x"}});
    store({{.uid = 3, .subject = "Акт сверки за май", .date = kDate + 3 * kDay, .message_id = "d@x"}});
    store({{.uid = 2, .subject = "Re: Счёт на оплату", .date = kDate + 2 * kDay, .message_id = "e@x"}});
    EXPECT_EQ(keys(), (std::vector<std::string>{"2 s:счёт на оплату|b@x", "3 s:акт сверки за май|d@x",
                                                "4 s:счёт на оплату|b@x", "5 s:счёт на оплату|b@x"}));
    EXPECT_EQ(rows(mail, "SELECT thread_key FROM thread_keys_unsettled"),
              (std::vector<std::string>{"s:счёт на оплату|b@x"}));
    // A letter older than both names one of each: the larger keeps its key for now.
    store({{.uid = 1, .subject = "Документы", .date = kDate + kDay, .message_id = "f@x", .refs = {"d@x", "e@x"}}});
    EXPECT_EQ(keys(), (std::vector<std::string>{"1 s:счёт на оплату|b@x", "2 s:счёт на оплату|b@x",
                                                "3 s:счёт на оплату|b@x", "4 s:счёт на оплату|b@x",
                                                "5 s:счёт на оплату|b@x"}));
    EXPECT_EQ(totals(), (std::vector<std::string>{"5 5"}));

    ASSERT_TRUE(settle_thread_keys(mail.store()).ok());
    EXPECT_EQ(keys(), (std::vector<std::string>{"1 s:документы|f@x", "2 s:документы|f@x", "3 s:документы|f@x",
                                                "4 s:документы|f@x", "5 s:документы|f@x"}));
    EXPECT_EQ(totals(), (std::vector<std::string>{"5 5"}));
    EXPECT_TRUE(rows(mail, "SELECT thread_key FROM thread_keys_unsettled").empty());

    // A newer letter joins the settled conversation without renaming it; of
    // two letters of one date, the smaller key names the conversation.
    store({{.uid = 6, .subject = "Re: Документы", .date = kDate + 6 * kDay, .message_id = "g@x", .refs = {"f@x"}},
           {.uid = 7, .subject = "Другое", .date = kDate, .message_id = "h2@x", .refs = {"h1@x"}},
           {.uid = 8, .subject = "Другое", .date = kDate, .message_id = "h1@x"}});
    EXPECT_EQ(rows(mail, "SELECT thread_key FROM thread_keys_unsettled"), std::vector<std::string>{});
    EXPECT_EQ(rows(mail, "SELECT DISTINCT thread_key FROM messages ORDER BY 1"),
              (std::vector<std::string>{"id:h1@x", "s:документы|f@x"}));
}

// A mailbox as the synchronisation meets it: conversations whose replies name
// the whole chain or only their parent, some dated before the letter they
// answer; the user's replies in "sent" and some also in the inbox; letters
// joined only by subject and partner, in chains longer than 30 days; short
// subjects; letters without Message-ID; ids that name nothing stored; two
// letters naming each other; a second account.
std::vector<Placed> random_mailbox(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Placed> out;
    std::uint32_t uid[2][2] = {};
    auto add = [&](Fetched f, const std::string& role, const std::string& account = "a1") {
        f.uid = ++uid[account == "a2"][role == "sent"];
        out.push_back({std::move(f), role, account});
        return out.back().letter.message_id.value_or("");
    };
    const std::vector<std::string> topics = {"Договор поставки", "Счёт на оплату", "Акт сверки",
                                             "Встреча в четверг", "Отчёт за квартал", "Привет"};
    for (int c = 0; c < 14; ++c) {
        const std::string partner = "p" + std::to_string(rng() % 4) + "@supplier.ru";
        const std::string subject = topics[rng() % topics.size()];
        const std::string account = c % 7 == 6 ? "a2" : "a1";
        const std::string me = account + "@corp.ru";
        std::int64_t date = kDate + static_cast<std::int64_t>(rng() % 90) * kDay;
        std::vector<std::string> chain = {add(
            {.subject = subject, .from = partner, .date = date, .message_id = "c" + std::to_string(c) + "@x",
             .to = me},
            "inbox", account)};
        const int replies = static_cast<int>(rng() % 5);
        for (int r = 0; r < replies; ++r) {
            // Some replies are dated before the letter they answer (a wrong clock).
            date += rng() % 4 == 0 ? -static_cast<std::int64_t>(rng() % 3) * kDay : static_cast<std::int64_t>(rng() % 20) * kDay;
            const bool mine = rng() % 2 == 0;
            const std::string parent = chain[rng() % chain.size()];
            std::vector<std::string> refs = {parent};
            if (rng() % 2) refs.insert(refs.end(), chain.begin(), chain.end());
            Fetched reply{.subject = rng() % 5 == 0 ? "Уточнение по делу" : "Re: " + subject,
                          .from = mine ? me : partner,
                          .date = date,
                          .message_id = "c" + std::to_string(c) + "r" + std::to_string(r) + "@x",
                          .refs = refs,
                          .to = mine ? partner : me};
            chain.push_back(add(reply, mine ? "sent" : "inbox", account));
            // The user's copy to self lands in the inbox too.
            if (mine && rng() % 3 == 0) add(reply, "inbox", account);
        }
        // Letters on the same subject without refs, from days to months later.
        for (int s = static_cast<int>(rng() % 3); s > 0; --s) {
            date += static_cast<std::int64_t>(rng() % 45) * kDay;
            add({.subject = subject, .from = partner, .date = date,
                 .message_id = rng() % 4 == 0 ? std::optional<std::string>() : "c" + std::to_string(c) + "s" + std::to_string(s) + "@x",
                 .refs = rng() % 3 == 0 ? std::vector<std::string>{"unknown" + std::to_string(rng() % 3) + "@x"} : std::vector<std::string>{},
                 .to = me},
                "inbox", account);
        }
    }
    add({.subject = "Взаимная ссылка", .message_id = "loop1@x", .refs = {"loop2@x"}}, "inbox");
    add({.subject = "Взаимная ссылка", .from = "other@x.ru", .date = kDate + 200 * kDay, .message_id = "loop2@x",
         .refs = {"loop1@x"}},
        "inbox");
    return out;
}

// The same rule stated plainly: every pair of letters compared, then the
// closure, then the key of the oldest letter of each conversation.
std::map<std::string, std::string> plain_keys(const std::vector<Placed>& letters) {
    const std::vector<std::string> own = {"a1@corp.ru", "a2@corp.ru"};
    std::vector<std::size_t> group(letters.size());
    std::iota(group.begin(), group.end(), 0);
    auto find = [&](std::size_t x) {
        while (group[x] != x) x = group[x];
        return x;
    };
    auto subject_of = [](const Fetched& f) {
        const std::string s = strip_reply_prefixes(f.subject);
        return text::char_count(s) < 8 || s == "(без темы)" ? std::string() : s;
    };
    auto own_id = [](const Fetched& f) {
        return f.message_id && !f.message_id->empty() ? *f.message_id
                                                      : std::to_string(f.uid) + "-" + std::to_string(f.date);
    };
    auto names = [](const Fetched& x, const Fetched& y) {
        return y.message_id && !y.message_id->empty() &&
               std::find(x.refs.begin(), x.refs.end(), *y.message_id) != x.refs.end();
    };
    for (std::size_t i = 0; i < letters.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const Fetched& x = letters[i].letter;
            const Fetched& y = letters[j].letter;
            if (letters[i].account != letters[j].account) continue;
            bool linked = (x.message_id && !x.message_id->empty() && x.message_id == y.message_id) ||
                          names(x, y) || names(y, x);
            if (!linked && !subject_of(x).empty() && subject_of(x) == subject_of(y) &&
                std::llabs(x.date - y.date) <= 30 * kDay) {
                const auto px = participant_addresses({x.from, x.to}, own);
                const auto py = participant_addresses({y.from, y.to}, own);
                for (const auto& p : px) linked = linked || py.contains(p);
            }
            if (linked) group[find(i)] = find(j);
        }
    std::map<std::size_t, std::pair<std::int64_t, std::string>> oldest;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const Fetched& f = letters[i].letter;
        const std::string s = subject_of(f);
        const std::pair<std::int64_t, std::string> rank{f.date, s.empty() ? "id:" + own_id(f) : "s:" + s + "|" + own_id(f)};
        auto [it, added] = oldest.try_emplace(find(i), rank);
        if (!added) it->second = std::min(it->second, rank);
    }
    std::map<std::string, std::string> keys;
    for (std::size_t i = 0; i < letters.size(); ++i) keys[letters[i].name()] = oldest.at(find(i)).second;
    return keys;
}

// Orders the synchronisation may store a mailbox in: oldest first one by one,
// newest first in batches of 50, and shuffled with batches of 1 to 60 letters;
// a batch is cut where the folder changes.
std::vector<std::vector<std::size_t>> batches_in(const std::vector<Placed>& letters, std::vector<std::size_t> order,
                                                 std::mt19937& rng, std::size_t most) {
    std::vector<std::vector<std::size_t>> batches;
    std::size_t room = 0;
    for (std::size_t i : order) {
        const bool same_folder = !batches.empty() && letters[batches.back().front()].role == letters[i].role &&
                                 letters[batches.back().front()].account == letters[i].account;
        if (!same_folder || room == 0) {
            batches.push_back({});
            room = 1 + rng() % most;
        }
        batches.back().push_back(i);
        --room;
    }
    return batches;
}

TEST(ThreadKeys, KeysAndTotalsDoNotDependOnTheOrderLettersArriveIn) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const auto letters = random_mailbox(seed);
        std::mt19937 rng(seed);
        std::vector<std::size_t> by_date(letters.size());
        std::iota(by_date.begin(), by_date.end(), 0);
        std::stable_sort(by_date.begin(), by_date.end(),
                         [&](std::size_t x, std::size_t y) { return letters[x].letter.date < letters[y].letter.date; });
        std::int64_t unsettled = 0;
        const Outcome oldest_first = store_in(letters, one_by_one(by_date));
        std::vector<std::size_t> newest_first(by_date.rbegin(), by_date.rend());
        expect_same(store_in(letters, batches_in(letters, newest_first, rng, 50), &unsettled), oldest_first);
        EXPECT_GT(unsettled, 0) << "letters older than a stored conversation joined it";
        for (int round = 0; round < 3; ++round) {
            std::vector<std::size_t> shuffled = by_date;
            std::shuffle(shuffled.begin(), shuffled.end(), rng);
            SCOPED_TRACE(round);
            expect_same(store_in(letters, batches_in(letters, shuffled, rng, 60)), oldest_first);
        }
        EXPECT_EQ(oldest_first.keys, plain_keys(letters));
        // The mailbox has conversations worth the name.
        std::map<std::string, int> sizes;
        for (const auto& [name, key] : oldest_first.keys) ++sizes[key];
        EXPECT_GE(std::count_if(sizes.begin(), sizes.end(), [](const auto& s) { return s.second >= 3; }), 4);
    }
}

// A store from before the links: a reply keyed apart from its parent, a letter
// without a key, a letter naming one not yet stored. The first letters stored
// make the links and join what they link; keys of conversations that need no
// joining stay.
TEST(ThreadKeys, AStoreWithoutLinksGetsThemAndItsSplitConversationsJoin) {
    test::MailStore mail;
    const std::int64_t inbox = mail.mailbox("a1", "inbox");
    mail.add({.from_addr = "p@supplier.ru", .subject = "Договор поставки", .date = kDate,
              .thread_key = "s:договор поставки|p@x", .message_id = "p@x"});
    mail.add({.from_addr = "p@supplier.ru", .subject = "Re: Договор поставки", .date = kDate + kDay,
              .thread_key = "s:договор поставки|r@x", .message_id = "r@x", .refs = "p@x"});
    mail.add({.subject = "Вопрос", .date = kDate + 2 * kDay, .message_id = "n@x", .refs = "r@x"});
    mail.add({.subject = "Другое", .date = kDate, .thread_key = "kept", .message_id = "u@x"});
    mail.add({.subject = "Ответ", .date = kDate + 9 * kDay, .thread_key = "q-key", .message_id = "q@x",
              .refs = "later@x"});

    auto stored = insert_messages(mail.store(), "a1", inbox,
                                  {Fetched{.uid = 50, .subject = "Поздно", .date = kDate + 8 * kDay,
                                           .message_id = "later@x"}
                                       .letter()});
    ASSERT_TRUE(stored.ok()) << stored.error().text();
    ASSERT_TRUE(settle_thread_keys(mail.store()).ok());
    EXPECT_EQ(rows(mail, "SELECT message_id || ' ' || thread_key FROM messages ORDER BY id"),
              (std::vector<std::string>{"p@x s:договор поставки|p@x", "r@x s:договор поставки|p@x",
                                        "n@x s:договор поставки|p@x", "u@x kept", "q@x id:later@x",
                                        "later@x id:later@x"}));
    EXPECT_GT(test::scalar(mail.store(), "SELECT COUNT(*) FROM thread_links"), 0);
}

// The id of a removed letter goes to the next letter stored; the links of the
// removed one must not join that one to anything.
TEST(ThreadKeys, LinksOfARemovedLetterAreNotFollowed) {
    test::MailStore mail;
    const std::int64_t inbox = mail.mailbox("a1", "inbox");
    auto store = [&](const Fetched& f) {
        auto stored = insert_messages(mail.store(), "a1", inbox, {f.letter()});
        ASSERT_TRUE(stored.ok()) << stored.error().text();
    };
    store({.uid = 1, .subject = "Привет", .message_id = "gone@x", .refs = {"later@x"}});
    const auto id = rows(mail, "SELECT CAST(id AS TEXT) FROM messages");
    mail.exec("DELETE FROM messages");
    store({.uid = 2, .subject = "Совсем другое", .date = kDate + kDay, .message_id = "new@x"});
    ASSERT_EQ(rows(mail, "SELECT CAST(id AS TEXT) FROM messages"), id) << "the id is given again";
    store({.uid = 3, .subject = "Поздно", .message_id = "later@x"});
    EXPECT_EQ(rows(mail, "SELECT thread_key FROM messages ORDER BY uid"),
              (std::vector<std::string>{"s:совсем другое|new@x", "id:later@x"}));
}

TEST(ThreadKeys, OpeningKeysStoredLettersOldestFirst) {
    test::TempDir dir;
    const std::string path = (dir / "vrk.sqlite").string();
    {
        auto opened = store::Store::open_file(path);
        ASSERT_TRUE(opened.ok());
        auto conn = opened->lock();
        test::exec(
            *conn,
            "INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('a1', 'custom', "
            "'a1@corp.ru', 'a1', 0);"
            "INSERT INTO mailboxes (id, account_id, name) VALUES (1, 'a1', 'INBOX');"
            // The reply is stored first, so only the order by date keys its parent before it.
            "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, subject, "
            "from_addr, date, refs) "
            "VALUES (1, 'a1', 1, 2, 'reply@x', 'Совсем другая тема', 'p@x.ru', 2000, 'root@x');"
            "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, subject, "
            "from_addr, date) "
            "VALUES (2, 'a1', 1, 1, 'root@x', 'Договор поставки', 'p@x.ru', 1000);"
            "INSERT INTO messages (id, account_id, mailbox_id, uid, subject, from_addr, date) "
            "VALUES (3, 'a1', 1, -3, 'Привет', 'p@x.ru', 3000);");
    }
    auto reopened = store::Store::open_file(path, store_open_hooks());
    ASSERT_TRUE(reopened.ok()) << reopened.error().text();
    auto conn = reopened->lock();
    auto keys = store::collect_string_rows(*conn, "SELECT thread_key FROM messages ORDER BY id");
    ASSERT_TRUE(keys.ok());
    EXPECT_EQ(*keys, (std::vector<std::string>{"s:договор поставки|root@x",
                                               "s:договор поставки|root@x", "id:0-3000"}));
}

}  // namespace
}  // namespace vrk::mail
