// The JSON forms of the letter records: the bytes the front end parses and the
// alert payload and attachment list the store keeps as text.
#include <gtest/gtest.h>

#include "core/json/writer.hpp"
#include "core/mail/letters/message_detail.hpp"
#include "core/requisites/requisite.hpp"

namespace vrk::mail {
namespace {

using requisites::Requisite;

// Sample letter whose text exercises the JSON writer: quotes inside the name, a slash in the
// subject, a newline and a tab in the snippet, and Cyrillic. The negative id and the empty
// thread_key check that neither is turned into null or dropped.
MessageSummary summary() {
    MessageSummary s;
    s.id = -7;
    s.account_id = "a1";
    s.from_name = "Анна \"Босс\"";
    s.from_addr = "anna@corp.ru";
    s.subject = "Счёт/оплата";
    s.snippet = "строка 1\nстрока\t2";
    s.date = 1700000000;
    s.seen = false;
    s.has_attachments = true;
    s.tags = {{"Реквизиты изменились", Tone::Warn}, {"Вложение", Tone::Neutral}};
    s.thread_count = 1;
    s.thread_unread = 1;
    s.thread_key = "";
    return s;
}

// Adjacent raw literals join into one string. Inside R"(...)" the \n and \t are a backslash and a
// letter, so the writer has to emit escapes for the control characters, while the slash and the
// Cyrillic letters must come out unchanged.
constexpr const char* kSummaryJson =
    R"({"id":-7,"accountId":"a1","fromName":"Анна \"Босс\"","fromAddr":"anna@corp.ru","subject":"Счёт/оплата",)"
    R"("snippet":"строка 1\nстрока\t2","date":1700000000,"seen":false,"hasAttachments":true,)"
    R"("tags":[{"label":"Реквизиты изменились","tone":"warn"},{"label":"Вложение","tone":"neutral"}],)"
    R"("threadCount":1,"threadUnread":1,"threadKey":""})";

TEST(MailRecords, SummaryWritesItsThirteenKeysInOrder) {
    EXPECT_EQ(json::to_json_text(summary()), kSummaryJson);
    EXPECT_EQ(json::to_json_text(std::vector<MessageSummary>{}), "[]");
    // The same list is also written through an existing Writer, and take() gives the finished
    // text. Two letters are enough to show the comma between elements and none after the last.
    json::Writer w;
    serialize_message_summaries(w, {summary(), summary()});
    EXPECT_EQ(w.take(), std::string("[") + kSummaryJson + "," + kSummaryJson + "]");
}

TEST(MailRecords, DetailFollowsTheSummaryKeysInOneObject) {
    MessageDetail d;
    d.summary = summary();
    d.to = "me@corp.ru";
    d.body_text = "Добрый день,\nсчёт во вложении.";
    d.attachments = {{"счёт.pdf", 1024, "application/pdf"}};
    // The new requisites have no inn while the old ones do, so one payload covers both the null
    // and the quoted form. The leading zeros of inn and bik would be lost if they were ever
    // handled as numbers.
    RequisitesChange change{"ООО Ромашка",
                            {"0123456789", "044525225", "40702810000000000001"},
                            {std::nullopt, "044525974", "40702810000000000002"},
                            true,
                            2};
    // The alert is built from its id, letter id, status and payload. The "kind" key in the
    // expected text has no value here, so the writer supplies it.
    d.alerts = {{5, -7, AlertStatus::Expected, change}};

    // Dropping the last character removes the closing brace of the summary, so the detail keys can
    // continue the same object instead of nesting it under a key of its own.
    const std::string summary_json = kSummaryJson;
    const std::string expected =
        summary_json.substr(0, summary_json.size() - 1) +
        R"(,"messageId":null,"references":[],"to":"me@corp.ru","cc":"","bodyText":"Добрый день,\nсчёт во вложении.",)"
        R"("bodyHtml":null,"fullLoaded":false,"attachments":[{"name":"счёт.pdf","size":1024,"mime":"application/pdf"}],)"
        R"("alerts":[{"id":5,"messageId":-7,"kind":"requisites_changed","status":"expected","payload":)"
        R"({"counterparty":"ООО Ромашка","before":{"inn":"0123456789","bik":"044525225","account":"40702810000000000001"},)"
        R"("after":{"inn":null,"bik":"044525974","account":"40702810000000000002"},"recipientTypeChanged":true,)"
        R"("priorEvidence":2}}]})";
    const std::string text = json::to_json_text(d);
    EXPECT_EQ(text, expected);
    // Checks the seam alone: the last summary key must be followed by one comma and the first
    // detail key. A failure here points to the joining of the two parts, not to a field value.
    EXPECT_NE(text.find(R"("threadKey":"","messageId":null)"), std::string::npos);

    // The first pass left these fields unset and got null and an empty list. Filled in, they
    // become plain strings and an array, and the angle brackets stay unescaped.
    d.message_id = "<m@x>";
    d.references = {"<a@x>", "<b@x>"};
    d.body_html = "<b>!</b>";
    const std::string filled = json::to_json_text(d);
    EXPECT_NE(filled.find(R"("messageId":"<m@x>","references":["<a@x>","<b@x>"])"), std::string::npos);
    EXPECT_NE(filled.find(R"("bodyHtml":"<b>!</b>")"), std::string::npos);
}

TEST(MailRecords, AttachmentListStoredForm) {
    EXPECT_EQ(AttachmentInfo::list_to_json({}), "[]");
    EXPECT_EQ(AttachmentInfo::list_to_json({{"a.txt", 1, "text/plain"}}),
              R"([{"name":"a.txt","size":1,"mime":"text/plain"}])");
    // 9223372036854775807 is the largest signed 64-bit value. A size that passed through a double
    // on the way out or back would be rounded and break the comparison. The second entry covers
    // zero and an empty mime type.
    const std::vector<AttachmentInfo> two = {{"отчёт.xlsx", 9223372036854775807, "application/x"}, {"b", 0, ""}};
    const std::string text = AttachmentInfo::list_to_json(two);
    EXPECT_EQ(text, R"([{"name":"отчёт.xlsx","size":9223372036854775807,"mime":"application/x"},)"
                    R"({"name":"b","size":0,"mime":""}])");
    // A space before and a newline after the stored text must not stop the read, and the list read
    // back has to equal the one written.
    auto back = AttachmentInfo::list_from_json(" " + text + "\n");
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(*back, two);

    // An attachment may be stored as an array of its values, but then all three are required. In
    // [["a",1]] the inner array closes at column 8, which is the position the error reports.
    auto short_array = AttachmentInfo::list_from_json(R"([["a",1]])");
    ASSERT_FALSE(short_array.ok());
    EXPECT_EQ(short_array.error().text(),
              "json: invalid length 2, expected struct AttachmentInfo with 3 elements at line 1 column 8");
}

TEST(MailRecords, RequisiteKeepsItsDigitsAsText) {
    // An inn that is absent is written as an explicit null, so the key is present in the output
    // either way.
    Requisite bare{std::nullopt, "044525225", "40702810000000000001"};
    EXPECT_EQ(json::to_json_text(bare), R"({"inn":null,"bik":"044525225","account":"40702810000000000001"})");

    struct Case {
        const char* json;
        Requisite expected;
    };
    // Accepted forms: keys in another order with inn left out, an explicit null with an unknown
    // key that is ignored, and positional arrays in the order inn, bik, account, where inn may
    // again be null.
    const std::vector<Case> read = {
        {R"({"account":"40702810000000000001","bik":"044525225"})", bare},
        {R"({"inn":null,"bik":"044525225","account":"40702810000000000001","extra":[1]})", bare},
        {R"(["0012345678","044525225","40702810000000000001"])", {"0012345678", "044525225", "40702810000000000001"}},
        {R"([null,"044525225","40702810000000000001"])", bare},
    };
    for (const auto& c : read) {
        auto r = Requisite::from_json(c.json);
        ASSERT_TRUE(r.ok()) << c.json << ": " << r.error().text();
        EXPECT_EQ(*r, c.expected) << c.json;
    }
    // Entry 2 came in as an array and goes out as an object, with the two leading zeros of
    // 0012345678 intact.
    EXPECT_EQ(json::to_json_text(*Requisite::from_json(read[2].json)),
              R"({"inn":"0012345678","bik":"044525225","account":"40702810000000000001"})");

    // Refused in turn: a missing bik, a bik given as a number, a null bik, a repeated key, an
    // array one element short, an array one element long, and a bare string. Unlike inn, bik can
    // be neither left out nor null.
    const char* refused[] = {
        R"({"inn":"1","account":"2"})",
        R"({"bik":44525225,"account":"2"})",
        R"({"bik":null,"account":"2"})",
        R"({"bik":"1","bik":"1","account":"2"})",
        R"(["1","2"])",
        R"(["1","2","3","4"])",
        R"("044525225")",
    };
    for (const char* json : refused) EXPECT_FALSE(Requisite::from_json(json).ok()) << json;
    // ["1","2"] is nine characters long, so column 9 is the closing bracket, where the reader
    // finds that the third element is not there.
    EXPECT_EQ(Requisite::from_json(R"(["1","2"])").error().text(),
              "json: invalid length 2, expected struct Requisite with 3 elements at line 1 column 9");
}

}  // namespace
}  // namespace vrk::mail
