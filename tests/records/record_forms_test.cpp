// The JSON forms of the shared domain records: what each writes, byte for byte,
// what it reads back, and the values that missing keys take.
#include <gtest/gtest.h>

#include "core/facts/key_fact.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/mail/outgoing/outgoing.hpp"
#include "core/mail/accounts/servers.hpp"
#include "core/meeting/agenda.hpp"
#include "core/meeting/suggestion.hpp"
#include "core/proposals/task_origin.hpp"

using namespace vrk;

namespace {

// Unwraps a result in the middle of an expression, where ASSERT cannot be used because this
// function returns a value.
template <class T>
T ok(Result<T> r) {
    EXPECT_TRUE(r.ok()) << r.error().text();
    // After a failure the test goes on with an empty T. For an optional record that is no value,
    // so callers assert has_value() or size() before they look inside.
    return r.ok() ? std::move(*r) : T{};
}

// ---- meeting agenda --------------------------------------------------------

TEST(AgendaRecords, ModelAnswerItemTakesDefaultsAndWritesAllKeys) {
    // Covers both input forms: a map, whose unknown key `title` is skipped, and an array, which
    // fills the fields by position and leaves the rest at their defaults.
    auto items = ok(meeting::AgendaItem::deserialize(
        R"([{"id":"2","status":"done","note":"Бюджет утвердили","title":"лишнее"},["3","Сроки","active"]])"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (meeting::AgendaItem{"2", "", "done", "Бюджет утвердили", false}));
    EXPECT_EQ(items[1], (meeting::AgendaItem{"3", "Сроки", "active", "", false}));
    EXPECT_EQ(json::to_json_text(items[0]),
              R"({"id":"2","text":"","status":"done","note":"Бюджет утвердили","manual":false})");
    // Set away from its default, so that the round trip would notice a lost `manual`.
    items[1].manual = true;
    EXPECT_EQ(ok(meeting::AgendaItem::deserialize(json::to_json_text(items))), items);
    EXPECT_TRUE(ok(meeting::AgendaItem::deserialize(" [] ")).empty());
}

TEST(AgendaRecords, ResultsGoIntoTheMinutesWithSortedMembers) {
    json::Value protocol = {{"title", "Планёрка"}};
    // The aggregate order is item, status, note, but the members of a json::Value come out sorted:
    // note stands before status, and "agenda" before the "title" that was there first.
    meeting::AgendaResult::to_value({{"Бюджет", "covered", "утвердили"}, {"Сроки", "missed", ""}}, protocol);
    EXPECT_EQ(json::to_json_text(protocol),
              R"({"agenda":[{"item":"Бюджет","note":"утвердили","status":"covered"},)"
              R"({"item":"Сроки","note":"","status":"missed"}],"title":"Планёрка"})");
    // An empty list must replace the earlier agenda with "[]"; leaving the old one in place would
    // keep results that no longer hold.
    meeting::AgendaResult::to_value({}, protocol);
    EXPECT_EQ(json::to_json_text(protocol["agenda"]), "[]");

    auto read = ok(json::read_record<meeting::AgendaResult>(std::string_view(R"({"item":"Бюджет"})")));
    EXPECT_EQ(read, (meeting::AgendaResult{"Бюджет", "", ""}));
}

// ---- meeting suggestions ---------------------------------------------------

TEST(SuggestionRecord, ReadsShortFormsWithDefaults) {
    // In turn: a map without `due`, one with a null `due` and an unknown `id`, one without `kind`,
    // and an array of kind, who, what, due, quote.
    auto list = ok(meeting::Suggestion::deserialize(
        R"([{"kind":"decision","what":"Переносим релиз"},{"kind":"task","due":null,"id":7},)"
        R"({"due":"в пятницу"},["task","Иванов И.","Отчёт",null,"сделаю отчёт"]])"));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], (meeting::Suggestion{"decision", "", "Переносим релиз", std::nullopt, ""}));
    // A null `due` and a missing one read alike, as no value.
    EXPECT_FALSE(list[1].due.has_value());
    EXPECT_EQ(list[2].due, "в пятницу");  // not a date, but kept: the watch filters
    EXPECT_EQ(list[3], (meeting::Suggestion{"task", "Иванов И.", "Отчёт", std::nullopt, "сделаю отчёт"}));
    EXPECT_TRUE(ok(meeting::Suggestion::deserialize("[]")).empty());
}

// ---- task origin -----------------------------------------------------------

std::string task_with(const std::optional<proposals::TaskOrigin>& origin) {
    // The callee writes the key "origin" together with its value, so it has to be called inside an
    // open object.
    json::Writer w;
    w.begin_object();
    proposals::task_origin_to_json(w, origin);
    w.end_object();
    return w.take();
}

TEST(TaskOriginRecord, NoOriginAndAnEmptyOriginStayApart) {
    EXPECT_EQ(task_with(std::nullopt), R"({"origin":null})");
    // The text null is a successful read of no origin, not an error; a failed read would also give
    // no value, but ok() would report it.
    EXPECT_FALSE(ok(proposals::TaskOrigin::deserialize("null")).has_value());

    const std::string empty = R"({"mailbox":"","ref":"","msg":"","title":"","quote":""})";
    // An origin with five empty texts is still written as an object. Writing it as null would turn
    // it into no origin on the next read.
    EXPECT_EQ(task_with(proposals::TaskOrigin{}), R"({"origin":)" + empty + "}");
    auto back = ok(proposals::TaskOrigin::deserialize(empty));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, proposals::TaskOrigin{});
}

TEST(TaskOriginRecord, ReadsPartialFormsAndRoundTripsAwkwardTexts) {
    EXPECT_EQ(ok(proposals::TaskOrigin::deserialize(R"({"ref":"<a@x.ru>","uid":5})")),
              (proposals::TaskOrigin{"", "<a@x.ru>", "", "", ""}));
    // Array elements fill mailbox and ref in that order, and the missing three become empty.
    EXPECT_EQ(ok(proposals::TaskOrigin::deserialize(R"(["box@x.ru","<a@x.ru>"])")),
              (proposals::TaskOrigin{"box@x.ru", "<a@x.ru>", "", "", ""}));
    // An optional equals a plain record only when it holds one, so this also proves that "[]" is
    // an empty origin and not the absence of one.
    EXPECT_EQ(ok(proposals::TaskOrigin::deserialize("[]")), proposals::TaskOrigin{});

    // The line break, the quotes and the backslash all need escaping in JSON, so the round trip
    // fails if writer and reader disagree about any of them.
    const proposals::TaskOrigin origin{"box@x.ru", "<CA+x=y@mail.x.ru>", "m1", "Планёрка",
                                       "Строка 1\nон сказал \"к пятнице\"\\"};
    const std::string text = json::to_json_text(origin);
    // None of the values contains "uid", so a hit could only be a key. The reader skips that key,
    // and the writer must not produce it.
    EXPECT_EQ(text.find("uid"), std::string::npos);
    EXPECT_EQ(ok(proposals::TaskOrigin::deserialize(text)), origin);
}

// ---- outgoing letter -------------------------------------------------------

TEST(OutgoingRecord, MinimalLetterTakesDefaultsAndWritesElevenKeys) {
    // Subject and body are required but may be empty: it is the absence of the key that is
    // refused. The unknown key `later` is skipped.
    auto letter = ok(mail::Outgoing::deserialize(R"({"to":"a@x.ru","subject":"","body":"","later":1})"));
    EXPECT_EQ(letter, (mail::Outgoing{.to = "a@x.ru"}));
    // Unset fields differ by type: `cc` becomes an empty string, the lists become [], and the
    // optional fields become null. The reader refuses null for `cc`, so these forms must not be
    // mixed up.
    EXPECT_EQ(letter.serialize(),
              R"({"to":"a@x.ru","cc":"","subject":"","body":"","html":null,"inReplyTo":null,"references":[],)"
              R"("attachments":[],"forwardOf":null,"calendar":null,"fromAddr":null})");

    // Four elements are the shortest array that is accepted, since `body` is the fourth; the rest
    // take their defaults.
    auto four = ok(mail::Outgoing::deserialize(R"(["a@x.ru","b@x.ru","Тема","Текст"])"));
    EXPECT_EQ(four, (mail::Outgoing{.to = "a@x.ru", .cc = "b@x.ru", .subject = "Тема", .body = "Текст"}));
}

TEST(OutgoingRecord, FullLetterRoundTrips) {
    // Every field except `cc` is filled, so a field dropped on the way breaks the equality. The
    // negative `forward_of` shows that the number is signed.
    const mail::Outgoing letter{
        .to = "Иван <ivan@x.ru>; petr@x.ru",
        .cc = "",
        .subject = "Счёт \"№5\"",
        .body = "Добрый день!\r\n",
        .html = "<p>Добрый день!</p>",
        .in_reply_to = "<1@x.ru>",
        .references = {"<0@x.ru>", "<1@x.ru>"},
        .attachments = {{"счёт.pdf", "application/pdf", "JVBERg=="}},
        .forward_of = -42,
        .calendar = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nEND:VCALENDAR\r\n",
        .from_addr = "office@x.ru",
    };
    const std::string text = letter.serialize();
    EXPECT_EQ(ok(mail::Outgoing::deserialize(text)), letter);
    // The same text goes through both readers, which must agree on the whole letter.
    EXPECT_EQ(ok(mail::Outgoing::from_arg(json::Value::parse(text))), letter);
    // The attachment data stays base64 text here; nothing decodes it on the way.
    EXPECT_NE(text.find(R"("attachments":[{"name":"счёт.pdf","mime":"application/pdf","data":"JVBERg=="}],)"
                        R"("forwardOf":-42,)"),
              std::string::npos)
        << text;
}

TEST(OutgoingRecord, AttachmentDataIsJudgedOnlyWhenUsed) {
    // "YQ" lacks its padding, yet the letter is read. Only content() decodes the data, and its
    // error names the attachment at fault.
    auto letter = ok(mail::Outgoing::deserialize(
        R"({"to":"a@x.ru","subject":"s","body":"b",)"
        R"("attachments":[{"name":"a.txt","mime":"text/plain","data":"YQ"}]})"));
    auto bytes = letter.attachments.at(0).content();
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().text(), "разбор письма: вложение «a.txt»: длина 2 не кратна четырём");
    // Y is 24 and Q is 16, in bits 011000 010000; the first eight give 0x61, the letter a.
    letter.attachments[0].data = "YQ==";
    EXPECT_EQ(ok(letter.attachments[0].content()), std::vector<std::uint8_t>{'a'});
}

TEST(OutgoingRecord, InviteFilesMayBeAbsent) {
    // No argument and an empty list are different answers: the first gives no value, the second a
    // list that is present and empty.
    EXPECT_FALSE(ok(mail::NewInviteFile::list_from_arg(json::Value())).has_value());
    EXPECT_TRUE(ok(mail::NewInviteFile::list_from_arg(json::Value::array()))->empty());
    // The data "staged:u1" is not base64, since ":" is outside the alphabet, but it is kept as
    // given; reading the argument does not judge it.
    auto files = ok(mail::NewInviteFile::list_from_arg(
        json::Value::parse(R"([{"name":"план.pdf","mime":"","data":"staged:u1"},["a","b","Yg=="]])")));
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(*files, (std::vector<mail::NewInviteFile>{{"план.pdf", "", "staged:u1"}, {"a", "b", "Yg=="}}));
}

// ---- mail servers ----------------------------------------------------------

TEST(ServersRecord, ReadsWithoutCaldavAndWritesAllKeys) {
    auto servers = ok(mail::Servers::from_arg(
        json::Value::parse(R"({"imapHost":"imap.x.ru","imapPort":0,"smtpHost":"smtp.x.ru","smtpPort":587})")));
    ASSERT_TRUE(servers.has_value());
    // Reading and writing keep port 0 as it came; only normalized() puts 993 in its place, while a
    // given 587 stays.
    EXPECT_EQ(json::to_json_text(*servers),
              R"({"imapHost":"imap.x.ru","imapPort":0,"smtpHost":"smtp.x.ru","smtpPort":587,"caldav":""})");
    EXPECT_EQ(servers->normalized().imap_port, 993);
    EXPECT_EQ(servers->normalized().smtp_port, 587);
    EXPECT_FALSE(ok(mail::Servers::from_arg(json::Value())).has_value());
    auto four = ok(mail::Servers::from_arg(json::Value::parse(R"(["i",1,"s",2])")));
    // `caldav` is the fifth element and the only one that may be left out.
    EXPECT_EQ(four, (mail::Servers{"i", 1, "s", 2, ""}));
}

TEST(ServersRecord, NormalisesPastedAddresses) {
    struct Case {
        std::string host, caldav, want_host, want_caldav;
    };
    const std::vector<Case> cases = {
        {"  imaps://Mail.X.RU// ", "dav.x.ru/", "mail.x.ru", "https://dav.x.ru"},
        {"IMAPS://Mail.X.ru", "  ", "imaps://mail.x.ru", ""},  // the scheme is recognised in lower case only
        {"Почта.РФ", "http://dav.x.ru/cal/", "почта.рф", "http://dav.x.ru/cal"},
    };
    for (const auto& c : cases) {
        // The SMTP side is the same in each row, so a change in the IMAP host or `caldav` must not
        // affect it.
        const auto out = mail::Servers{c.host, 0, "smtps://SMTP.x.ru/", 0, c.caldav}.normalized();
        EXPECT_EQ(out.imap_host, c.want_host) << c.host;
        EXPECT_EQ(out.caldav, c.want_caldav) << c.caldav;
        EXPECT_EQ(out.smtp_host, "smtp.x.ru");
        EXPECT_EQ(out.smtp_port, 465);
    }
}

// ---- key facts -------------------------------------------------------------

TEST(KeyFactRecord, DefaultsAndListForm) {
    // The unknown key `confidence` is skipped and does not come back in the written form, which
    // always has six keys.
    auto fact = ok(facts::KeyFact::deserialize(R"({"kind":"срок","value":"Отчёт к 1 марта","confidence":0.9})"));
    EXPECT_EQ(fact, (facts::KeyFact{"срок", "Отчёт к 1 марта", "", "", "", {}}));
    EXPECT_EQ(facts::KeyFact::serialize_list({fact}),
              R"([{"kind":"срок","value":"Отчёт к 1 марта","about":"","who":"","quote":"","letters":[]}])");
    EXPECT_EQ(facts::KeyFact::serialize_list({}), "[]");
    EXPECT_TRUE(ok(facts::KeyFact::deserialize_list("[]")).empty());

    // One fact with letter numbers and one that is nearly empty: the round trip must keep the
    // numbers in order and the empty list empty.
    const std::vector<facts::KeyFact> list = {{"деньги", "120 000 ₽", "оплатить", "ООО «Ромашка»", "счёт", {1, 3}},
                                              {"риск", "", "", "", "", {}}};
    EXPECT_EQ(ok(facts::KeyFact::deserialize_list(facts::KeyFact::serialize_list(list))), list);
    // No field is required, so an array may stop after any element; here only kind and value are
    // given.
    EXPECT_EQ(ok(facts::KeyFact::deserialize(R"(["риск","x"])")), (facts::KeyFact{"риск", "x", "", "", "", {}}));
}

}  // namespace
