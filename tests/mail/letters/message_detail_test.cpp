// Opening stored letters: one letter with its bodies, references, attachments
// and alerts, and a whole thread oldest first.
#include <gtest/gtest.h>

#include "core/mail/analysis/message_alerts.hpp"
#include "core/mail/letters/message_detail_read.hpp"
#include "core/mail/letters/thread_letters.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::mail {
namespace {

using test::MailStore;

TEST(MessageDetailRead, ReadsEveryPartOfTheLetter) {
    MailStore mail;
    // The stored values are untidy on purpose. The attachment list mixes an object that has an
    // unknown nested key with a positional array whose size is negative. The references are
    // separated by two spaces and a newline and end in a Unicode em space.
    const auto id = mail.add({.from_name = "Анна", .from_addr = "anna@corp.ru", .to = "me@corp.ru", .cc = "b@corp.ru",
                              .subject = "Счёт", .snippet = "Добрый", .body = "Добрый день", .date = 42, .seen = false,
                              .attachments = R"([{"name":"счёт.pdf","size":10,"mime":"application/pdf","x":[{}]},)"
                                             R"(["b.txt",-1,"text/plain"]])",
                              .thread_key = "t", .message_id = "<m1@corp.ru>",
                              .refs = "<r1@x>  <r2@x>\n<r3@x>\u2003", .body_html = "<p>Добрый</p>",
                              .full_loaded = true});
    mail.add_alert(id, "open", test::kChangePayload);

    auto d = message_detail(mail.store(), id);
    ASSERT_TRUE(d.ok()) << d.error().text();
    EXPECT_EQ(d->summary.id, id);
    EXPECT_EQ(d->summary.from_name, "Анна");
    EXPECT_EQ(d->summary.thread_count, 1);
    // The letter is unseen, so its thread counts one unread. The seen letter in the next test
    // gives 0.
    EXPECT_EQ(d->summary.thread_unread, 1);
    EXPECT_EQ(d->summary.thread_key, "t");
    EXPECT_TRUE(d->summary.has_attachments);
    // The open alert gives the first tag and the attachment list the second, so the warning comes
    // before the neutral tag.
    ASSERT_EQ(d->summary.tags.size(), 2u);
    EXPECT_EQ(d->summary.tags[0], (Tag{"Реквизиты изменились", Tone::Warn}));
    EXPECT_EQ(d->summary.tags[1], (Tag{"Вложение", Tone::Neutral}));
    EXPECT_EQ(d->message_id, "<m1@corp.ru>");
    // Any run of whitespace is one separator: the double space leaves no empty entry, and the
    // trailing em space is neither kept as a reference nor stuck to the last one.
    EXPECT_EQ(d->references, (std::vector<std::string>{"<r1@x>", "<r2@x>", "<r3@x>"}));
    EXPECT_EQ(d->to, "me@corp.ru");
    EXPECT_EQ(d->cc, "b@corp.ru");
    EXPECT_EQ(d->body_text, "Добрый день");
    EXPECT_EQ(d->body_html, "<p>Добрый</p>");
    EXPECT_TRUE(d->full_loaded);
    // Both stored forms give the same kind of record. The unknown key is skipped, and the size of
    // -1 passes through unchanged.
    EXPECT_EQ(d->attachments, (std::vector<AttachmentInfo>{{"счёт.pdf", 10, "application/pdf"},
                                                            {"b.txt", -1, "text/plain"}}));
    ASSERT_EQ(d->alerts.size(), 1u);
    EXPECT_EQ(d->alerts[0].message_id, id);
    EXPECT_EQ(d->alerts[0].payload.counterparty, "ООО \"Ромашка\"");
    EXPECT_EQ(d->alerts[0].payload.before.inn, "0123456789");
    EXPECT_FALSE(d->alerts[0].payload.after.inn);
    EXPECT_EQ(d->alerts[0].payload.prior_evidence, 3);
}

TEST(MessageDetailRead, BareLetterHasNullsAndEmptyLists) {
    MailStore mail;
    // Only the seen flag is given, so the rest comes from the fixture's defaults. Absent single
    // values must read as empty optionals and absent lists as empty lists, without failing the
    // letter.
    const auto id = mail.add({.seen = true});
    auto d = message_detail(mail.store(), id);
    ASSERT_TRUE(d.ok()) << d.error().text();
    EXPECT_FALSE(d->message_id);
    EXPECT_FALSE(d->body_html);
    EXPECT_FALSE(d->full_loaded);
    EXPECT_TRUE(d->references.empty());
    EXPECT_TRUE(d->attachments.empty());
    EXPECT_TRUE(d->alerts.empty());
    EXPECT_EQ(d->summary.thread_unread, 0);
    EXPECT_EQ(d->summary.thread_key, "");
    EXPECT_TRUE(d->summary.tags.empty());
}

TEST(MessageDetailRead, AnUnreadableAttachmentListIsEmpty) {
    MailStore mail;
    // Each text breaks the format in one way: an object instead of a list, no JSON, a fractional
    // size, a missing mime, a short positional array, a repeated key, text after the list, and a
    // JSON string that merely contains a list.
    const char* stored[] = {
        "{}", "не JSON", R"([{"name":"a","size":1.5,"mime":"x"}])", R"([{"name":"a","size":1}])",
        R"([["a",1]])", R"([{"name":"a","size":1,"mime":"x","name":"b"}])", R"([] x)", R"("[]")",
    };
    for (const char* text : stored) {
        const auto id = mail.add({.attachments = text});
        auto d = message_detail(mail.store(), id);
        // A bad attachment list does not stop the letter from opening, in contrast to a bad alert
        // payload, which fails the whole read in the next test.
        ASSERT_TRUE(d.ok()) << text << ": " << d.error().text();
        EXPECT_TRUE(d->attachments.empty()) << text;
        // The flag does not depend on the parsed list: it stays true although no attachment could
        // be read. The two can therefore disagree, and an empty list does not prove that the
        // letter had none.
        EXPECT_TRUE(d->summary.has_attachments) << text;
    }
}

TEST(MessageDetailRead, FailuresSayWhatWentWrong) {
    MailStore mail;
    // An unknown id is an error of its own kind and not an empty letter, and the message carries
    // the id that was asked for.
    auto missing = message_detail(mail.store(), 42);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), CoreError::Kind::NotFound);
    EXPECT_EQ(missing.error().text(), "не найдено: письмо 42");

    const auto id = mail.add({});
    // The payload has "before" but no "after". The text is 55 characters long, so column 55 is the
    // outer closing brace, where the missing field is noticed. The inn missing from "before" is
    // allowed and is not what the error names.
    mail.add_alert(id, "open", R"({"counterparty":"x","before":{"bik":"1","account":"2"}})");
    auto bad_alert = message_detail(mail.store(), id);
    ASSERT_FALSE(bad_alert.ok());
    EXPECT_EQ(bad_alert.error().text(), "json: missing field `after` at line 1 column 55");

    const auto not_json = mail.add({});
    mail.add_alert(not_json, "open", "{");
    auto broken = message_detail(mail.store(), not_json);
    ASSERT_FALSE(broken.ok());
    // For text that is not complete JSON only the prefix is checked, which keeps the test
    // independent of the parser's exact wording.
    EXPECT_TRUE(broken.error().text().starts_with("json: ")) << broken.error().text();
}

TEST(MessageAlerts, StatusesAndOrder) {
    MailStore mail;
    const auto id = mail.add({});
    const auto first = mail.add_alert(id, "verified", test::kChangePayload);
    // This status is not a known one. It is read as Open, so an alert with an unfamiliar status
    // still shows up as needing attention instead of failing the read.
    const auto second = mail.add_alert(id, "отложено", test::kChangePayload);
    const auto third = mail.add_alert(id, "expected", test::kChangePayload);
    // The payload is not JSON, so reading this alert by mistake would fail the whole call and not
    // just add a fourth entry.
    mail.add_alert(mail.add({}), "open", "not read: another letter");

    auto alerts = message_alerts(mail.store(), id);
    ASSERT_TRUE(alerts.ok()) << alerts.error().text();
    ASSERT_EQ(alerts->size(), 3u);
    // Alerts come back in the order they were added, whatever their status.
    EXPECT_EQ((*alerts)[0].id, first);
    EXPECT_EQ((*alerts)[0].status, AlertStatus::Verified);
    EXPECT_EQ((*alerts)[1].id, second);
    EXPECT_EQ((*alerts)[1].status, AlertStatus::Open);
    EXPECT_EQ((*alerts)[2].id, third);
    EXPECT_EQ((*alerts)[2].status, AlertStatus::Expected);
}

TEST(ThreadLetters, OpensTheConversationOldestFirst) {
    MailStore mail;
    // The newest letter is added first, so returning letters in order of insertion would fail. Two
    // letters share the date 200, and the one added earlier is expected first.
    const auto late = mail.add({.date = 300, .thread_key = "t"});
    const auto sent_first = mail.add({.role = "sent", .date = 200, .thread_key = "t"});
    const auto archived = mail.add({.role = "archive", .date = 100, .thread_key = "t"});
    const auto same_date = mail.add({.date = 200, .thread_key = "t"});
    // The letters from here on must stay out of thread "t" for a1: trash, junk, a shared mailbox,
    // a letter being moved, and another account. They are dated 150, so one let in by mistake
    // would land in the middle of the expected ids.
    mail.add({.role = "trash", .date = 150, .thread_key = "t"});
    mail.add({.role = "junk", .date = 150, .thread_key = "t"});
    mail.add({.role = "shared:box@corp.ru", .date = 150, .thread_key = "t"});
    mail.add({.date = 150, .thread_key = "t", .pending = "inbox"});
    mail.add({.account = "a2", .date = 150, .thread_key = "t"});
    // This thread exists only in trash, so for the caller it has no letters at all.
    mail.add({.role = "trash", .date = 150, .thread_key = "gone"});

    auto letters = thread_messages(mail.store(), "a1", "t");
    ASSERT_TRUE(letters.ok()) << letters.error().text();
    std::vector<std::int64_t> ids;
    for (const auto& l : *letters) ids.push_back(l.summary.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{archived, sent_first, same_date, late}));

    // A thread with nothing to show, like an unknown key, is a successful empty result, whereas
    // opening a single unknown letter is a NotFound error.
    for (const char* key : {"gone", "unknown"}) {
        auto none = thread_messages(mail.store(), "a1", key);
        ASSERT_TRUE(none.ok());
        EXPECT_TRUE(none->empty()) << key;
    }

    // An empty object lacks the required payload fields. One letter that cannot be read fails the
    // whole conversation; it is not quietly left out.
    mail.add_alert(same_date, "open", "{}");
    auto failed = thread_messages(mail.store(), "a1", "t");
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().text().starts_with("json: "));
}

}  // namespace
}  // namespace vrk::mail
