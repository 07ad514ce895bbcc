// The rules of the document commands that need no document or model: the
// names of the copies, the lines that show the model the changes, how its
// ratings land, how an obligation is stored, and which sources name which
// conversation.
#include <gtest/gtest.h>

#include "app/documents/doc_source.hpp"
#include "app/documents/document_duties.hpp"
#include "app/documents/document_file.hpp"
#include "app/documents/message_document.hpp"
#include "app/documents/version_comparison.hpp"

namespace vrk::test {
namespace {

using namespace doc_assistant;

// The note goes in parentheses before the Word extension, which keeps its own case:
// "Акт.2024.DOCX" splits at the last dot, so ".2024" stays in the stem. A name without an
// extension gets ".docx" added.
TEST(DocumentRules, CopiesAreNamedAfterTheirDocument) {
    const struct {
        const char* name;
        const char* note;
        const char* copy;
    } cases[] = {
        {"Договор поставки.docx", "правки", "Договор поставки (правки).docx"},
        {"Акт.2024.DOCX", "правки", "Акт.2024 (правки).DOCX"},
        {"шаблон.docm", "правки", "шаблон (правки).docm"},
        {"Акт.сверки.docx", "сравнение с новой версией",
         "Акт.сверки (сравнение с новой версией).docx"},
        {"Договор", "сравнение с новой версией", "Договор (сравнение с новой версией).docx"},
    };
    for (const auto& c : cases) EXPECT_EQ(name_with_note(c.name, c.note), c.copy) << c.name;
    EXPECT_EQ(file_stem("Договор v2.docx"), "Договор v2");
    EXPECT_EQ(file_stem("Договор"), "Договор");

    // An empty optional means the document is accepted; the extension is compared without regard
    // to case.
    for (const char* ok : {"a.docx", "A.DOCX", "b.DocM"})
        EXPECT_EQ(word_document_refusal(ok), std::nullopt) << ok;
    // The old binary format is refused with a text of its own, so the user learns why a Word file
    // was turned down. Only the opening of that text is fixed here.
    EXPECT_TRUE(word_document_refusal("старый.DOC")
                    .value_or("")
                    .starts_with("это старый формат Word (.doc)"));
    // What counts is the final extension, dot included: "a.docx.exe" fails on its ending, "docx"
    // has no dot at all, and an empty name is refused rather than failing.
    for (const char* other : {"a.pdf", "a.docx.exe", "docx", ""})
        EXPECT_EQ(word_document_refusal(other), "править и сверять можно документы Word (.docx)")
            << other;
}

TEST(DocumentRules, TheModelSeesTheFirstSixtyChangesAndRatesAnyOfThem) {
    DocComparison comparison;
    comparison.summary = "Отличий: 75.";
    comparison.changes = {{"added", 2, "", "Новый пункт", "", ""},
                          {"changed", 3, "было", "стало", "", ""},
                          {"removed", 4, "старый пункт", "", "", ""}};
    // Lines are numbered from zero because the model's ratings refer back to these indices. An
    // added item has no place of its own in the old text, so it is shown as standing after item 2.
    EXPECT_EQ(change_lines(comparison.changes),
              "0. [после п. 2] добавлено: «Новый пункт»\n"
              "1. [п. 3] было: «было»\n   стало: «стало»\n"
              "2. [п. 4] удалено: «старый пункт»");
    // The three changes above stay in front and 72 copies follow, which makes indices 0 to 74.
    comparison.changes.resize(75, {"changed", 9, "a", "b", "", ""});
    const std::string lines = change_lines(comparison.changes);
    EXPECT_NE(lines.find("\n59. [п. 9]"), std::string::npos);
    EXPECT_EQ(lines.find("\n60. "), std::string::npos);

    DocAssess assess;
    assess.summary = "   ";
    // Index 70 was not shown to the model but exists among the 75 changes, so its rating is
    // applied. Index 75 is one past the end and must be skipped without writing outside the
    // vector.
    assess.items = {{70, "важно", "за пределами подсказки"},
                    {1, "внимание", "сначала"},
                    {1, "мелочь", ""},
                    {75, "важно", "нет такого"}};
    apply_assessment(comparison, assess);
    EXPECT_EQ(comparison.summary, "Отличий: 75.") << "a blank summary keeps the default";
    EXPECT_EQ(comparison.changes[70].level, "важно");
    EXPECT_EQ(comparison.changes[1].level, "мелочь") << "the later rating wins";
    EXPECT_EQ(comparison.changes[1].note, "") << "and takes its empty note along";
    // Blankness is judged on the trimmed text, yet the summary is stored with its outer spaces.
    assess = {" Цена выросла. ", {}};
    apply_assessment(comparison, assess);
    EXPECT_EQ(comparison.summary, " Цена выросла. ") << "kept as written";
}

TEST(DocumentRules, AnObligationIsStoredWithItsKindDayAndSource) {
    // A value distinct from the parsed day, so a test row shows at once whether the date was read
    // or replaced.
    const std::int64_t fallback = 1'900'000'000;
    const struct {
        // Kinds other than the two promises end up as "deadline", and the texts are trimmed. The
        // last stored field tells whether the date was understood: "2025-03-15" becomes
        // 1'742'018'400, which is 06:00 UTC that day, while a dotted date, 30 February or trailing
        // characters give the fallback and false.
        DocDuty duty;
        DutyProposal stored;
    } cases[] = {
        {{"promise_mine", " Оплатить ", " ООО ", "2025-03-15", " аванс 30% "},
         {"promise_mine", "Оплатить", "ООО", "«аванс 30%» — из «Д.docx»", 1'742'018'400, true}},
        {{"obligation", "Поставить", "", "15.03.2025", ""},
         {"deadline", "Поставить", "", "из «Д.docx»", fallback, false}},
        {{"promise_theirs", "Акт", "", " 2025-03-15 ", "  "},
         {"promise_theirs", "Акт", "", "из «Д.docx»", 1'742'018'400, true}},
        {{"deadline", "Отчёт", "", "2025-02-30", ""},
         {"deadline", "Отчёт", "", "из «Д.docx»", fallback, false}},
        {{"Deadline", "Отчёт", "", "2025-3-15x", ""},
         {"deadline", "Отчёт", "", "из «Д.docx»", fallback, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(duty_proposal(c.duty, "Д.docx", fallback), c.stored)
            << c.duty.kind << " " << c.duty.date;
}

TEST(DocumentRules, TheConversationIsTheFirstSourceThatNamesOne) {
    DocSrc chat_and_letter;
    chat_and_letter.chat_account = "box";
    chat_and_letter.chat_room = "!room";
    chat_and_letter.message_id = 5;
    // A chat needs both the account and the room. With the room absent the Telegram chat is taken,
    // although the message id is set too.
    DocSrc account_without_room;
    account_without_room.chat_account = "box";
    account_without_room.tg_chat = 7;
    account_without_room.message_id = 5;
    DocSrc room_without_account;
    room_without_account.chat_room = "!room";
    room_without_account.message_id = 5;
    DocSrc inline_only;
    inline_only.name = "a.docx";
    inline_only.data = "AA==";
    EXPECT_EQ(origin_of(chat_and_letter), DocOrigin(ChatOrigin{"box", "!room"}));
    EXPECT_EQ(origin_of(account_without_room), DocOrigin(TelegramOrigin{7}));
    EXPECT_EQ(origin_of(room_without_account), DocOrigin(MailOrigin{5}));
    // A document sent inline belongs to no conversation, and that is an empty variant rather than
    // an error.
    EXPECT_EQ(origin_of(inline_only), DocOrigin(std::monostate{}));
}

}  // namespace
}  // namespace vrk::test
