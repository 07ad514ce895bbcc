// Command arguments the front end sends: what a missing key, null and the
// array form mean for each record.
#include <gtest/gtest.h>

#include "app/records/assist_line.hpp"
#include "app/records/doc_src.hpp"
#include "app/records/fwd_target.hpp"
#include "app/records/meeting_protocol.hpp"
#include "core/json/record_reader.hpp"

namespace {

using namespace vrk::records;

// Command arguments arrive as text before they are parsed.
template <class T>
vrk::Result<T> read(std::string_view text) {
    // T appears only in the return type, so each call has to name the record it expects.
    return vrk::json::read_record<T>(text);
}

// A missing key and an explicit null both leave the field as nullopt. In the array form position
// decides: "acc" fills the first field, null skips the room and the address lands in the third.
TEST(ArgumentRecords, ForwardTargets) {
    auto targets = read<FwdTarget>(R"({"roomId":"!r:vorna","email":null})");
    ASSERT_TRUE(targets.ok()) << targets.error().text();
    EXPECT_EQ(*targets, (FwdTarget{std::nullopt, "!r:vorna", std::nullopt}));

    auto positional = read<FwdTarget>(R"(["acc",null,"a@x.ru"])");
    ASSERT_TRUE(positional.ok()) << positional.error().text();
    EXPECT_EQ(*positional, (FwdTarget{"acc", std::nullopt, "a@x.ru"}));
}

TEST(ArgumentRecords, ReplyTargetDefaults) {
    // It starts out holding a value, so the test proves that null clears it; an empty optional
    // would pass even if the read left it untouched.
    std::optional<AssistLine> none = AssistLine{};
    std::string error;
    ASSERT_TRUE(vrk::json::read_value(vrk::json::Value(nullptr), none, error));
    EXPECT_FALSE(none.has_value());

    auto empty = read<AssistLine>("{}");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, AssistLine{});

    // The array stops at the timestamp, so text keeps its empty default; a negative timestamp is
    // accepted as it is.
    auto line = read<AssistLine>(R"(["Анна",false,-17])");
    ASSERT_TRUE(line.ok()) << line.error().text();
    EXPECT_EQ(line->ts, -17);
    EXPECT_EQ(line->text, "");
}

TEST(ArgumentRecords, ProtocolTakesEitherSpellingOfTheNote) {
    auto p = read<MeetingProtocol>(
        R"({"outcome":"partial","outcome_note":"бюджет не согласован",)"
        R"("tasks":[{"what":"Смета","who":"Пётр","due":"2025-03-01"},{"what":"Письмо","due":null}],)"
        R"("agenda":[{"item":"Бюджет"}]})");
    ASSERT_TRUE(p.ok()) << p.error().text();
    EXPECT_EQ(p->outcome_note, "бюджет не согласован");
    ASSERT_EQ(p->tasks.size(), 2u);
    EXPECT_EQ(p->tasks[0].due, "2025-03-01");
    // The second task has no "who" and a null "due": the plain string becomes empty, while the
    // optional holds nothing, so callers test the two differently.
    EXPECT_EQ(p->tasks[1].who, "");
    EXPECT_FALSE(p->tasks[1].due.has_value());
    ASSERT_EQ(p->agenda.size(), 1u);
    EXPECT_EQ(p->agenda[0].status, "");

    // A single element fills only the summary, and the lists it does not reach stay empty.
    auto summary_only = read<MeetingProtocol>(R"(["Обсудили смету"])");
    ASSERT_TRUE(summary_only.ok()) << summary_only.error().text();
    EXPECT_EQ(summary_only->summary, "Обсудили смету");
    EXPECT_TRUE(summary_only->decisions.empty() && summary_only->tasks.empty() && summary_only->agenda.empty());
}

TEST(ArgumentRecords, DocumentSourceFieldsAreAllOptional) {
    auto attachment = read<DocSrc>(R"([7,0])");
    ASSERT_TRUE(attachment.ok()) << attachment.error().text();
    EXPECT_EQ(attachment->message_id, 7);
    // Zero is a real index here, distinct from an absent one, so presence must be tested with
    // has_value() and not by comparing with zero.
    EXPECT_EQ(attachment->index, vrk::json::Index{0});
    EXPECT_FALSE(attachment->name.has_value());

    auto telegram = read<DocSrc>(R"({"messageId":null,"tgChat":-1001234567890,"tgId":55})");
    ASSERT_TRUE(telegram.ok()) << telegram.error().text();
    EXPECT_FALSE(telegram->message_id.has_value());
    // This negative id is outside the 32-bit range, so the field has to be a wider signed type.
    EXPECT_EQ(telegram->tg_chat, -1001234567890);
    EXPECT_EQ(telegram->tg_id, 55);
}

}  // namespace
