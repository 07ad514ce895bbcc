// The vCard reader on the shapes address-book files come in: folded lines,
// several addresses, vCard 2.1 quoted-printable and Base64 values, escapes,
// group prefixes, cards without an address or left open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/book/vcard_reader.hpp"

namespace vrk::book {
namespace {

// One file text and the contacts expected from it.
struct Case {
    const char* what;
    std::string text;
    // Each entry lists address, name, phone, organisation and title. A card with several addresses
    // yields one entry per address.
    std::vector<BookEntry> entries;
};

TEST(VcardReader, ReadsTheShapesFilesComeIn) {
    // In the first case unfolding removes the line break and one space, so the second space still
    // separates the two names. The first phone wins and loses its "tel:" prefix; a plain semicolon
    // in ORG becomes a comma and a space, while an escaped comma stays a comma. In the 2.1 case
    // the name is rebuilt as given name, then family name, and the fourth part of N is left out.
    // For duplicates, addresses are compared without regard to case and the first card's name
    // stays.
    const std::vector<Case> cases = {
        {"folded lines, CR LF, several addresses sharing the card's fields",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иван\r\n  Петров\r\nEMAIL;TYPE=work:Ivan@Example.org\r\n"
         "EMAIL:mailto:ivan@home.example\r\nTEL;TYPE=cell:tel:+7 900 000\r\nTEL:+7 111\r\n"
         "ORG:ООО Ромашка;Отдел\\, продаж\r\nTITLE:Директор\r\nEND:VCARD\r\n",
         {{"ivan@example.org", "Иван Петров", "+7 900 000", "ООО Ромашка, Отдел, продаж", "Директор"},
          {"ivan@home.example", "Иван Петров", "+7 900 000", "ООО Ромашка, Отдел, продаж", "Директор"}}},
        {"vCard 2.1 quoted-printable, the structured name when FN is empty, a group prefix",
         "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=98=D0=B2=D0=B0=D0=BD=D0=BE=D0=B2;"
         "=D0=9F=D1=91=D1=82=D1=80;;=D0=B3-=D0=BD\nFN:\nitem1.email;internet:petr@example.org\nend:vcard\n",
         {{"petr@example.org", "Пётр Иванов", "", "", ""}}},
        {"Base64 and escapes, an escaped line break shown as a space",
         "BEGIN:VCARD\nFN;ENCODING=B:0JDQvdC90LA=\nNOTE:x\nTITLE:Глава\\nотдела\\; и\\\\ всё\n"
         "EMAIL:anna@example.org\nEND:VCARD\n",
         {{"anna@example.org", "Анна", "", "", "Глава отдела; и\\ всё"}}},
        {"a card without an address, one left open, a later duplicate and an address without @",
         "BEGIN:VCARD\nFN:Без почты\nTEL:1\nEND:VCARD\nBEGIN:VCARD\nFN:Первый\nEMAIL:same@example.org\nEND:VCARD\n"
         "BEGIN:VCARD\nFN:Второй\nEMAIL:SAME@example.org\nEMAIL:no-at-sign\nEMAIL:other@example.org\nEND:VCARD\n"
         "BEGIN:VCARD\nFN:Открытый\nEMAIL:open@example.org\n",
         {{"same@example.org", "Первый", "", "", ""}, {"other@example.org", "Второй", "", "", ""}}},
        {"a BEGIN inside an open card drops the first",
         "BEGIN:VCARD\nEMAIL:lost@example.org\nBEGIN:VCARD\nEMAIL:kept@example.org\nEND:VCARD",
         {{"kept@example.org", "", "", "", ""}}},
        {"a broken Base64 value stays as written",
         "BEGIN:VCARD\nFN;ENCODING=BASE64:не base64\nEMAIL:x@example.org\nEND:VCARD",
         {{"x@example.org", "не base64", "", "", ""}}},
        {"nothing but text", "просто текст\nбез карточек", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares whole lists, so a missing, extra or reordered contact fails as surely as a
        // wrong field.
        EXPECT_EQ(parse_vcards(c.text), c.entries);
    }
}

}  // namespace
}  // namespace vrk::book
