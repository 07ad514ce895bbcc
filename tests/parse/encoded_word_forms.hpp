// The forms in which senders write encoded words (RFC 2047) in headers, each
// with the text a reader must see. Shared by the parser's tests and the sync's,
// which send the same forms through Dovecot.
#pragma once

#include <string>
#include <vector>

namespace vrk::test {

struct EncodedWordForm {
    const char* what;
    std::string raw;      // the header value as written, folding included
    std::string decoded;  // what the reader must see
    // Holds characters that are special in an address, so as a display name
    // it goes in double quotes (where mailers put encoded words all the same).
    bool quoted_as_name;
};

inline const std::vector<EncodedWordForm>& encoded_word_forms() {
    static const std::vector<EncodedWordForm> forms = {
        {"a padded base64 word folded onto a second",
         "=?utf-8?b?UmU6INCg0LXQutCy0LjQt9C40YLRiyDQt9Cw0Y/QstC60LAg0LrQuw==?=\r\n"
         " =?utf-8?b?0LjQtdC90YIg0L/RgNC10LTQu9C+0LbQtdC90LjQtSDRgNC40YHQug==?=",
         "Re: Реквизиты заявка клиент предложение риск", true},
        {"unpadded base64 words", "=?utf-8?b?0J/RgA?= =?UTF-8?B?0LjQstC10YI?=", "Привет", false},
        {"folding white space between words is dropped", "=?utf-8?q?=D0=94=D0=BE=D0=B3?=\r\n\t  =?utf-8?b?0L7QstC+0YA=?=",
         "Договор", false},
        {"a character split across two base64 words", "=?utf-8?b?0KHR?= =?utf-8?b?h9GR0YI=?=", "Счёт", false},
        {"a character split across two Q words", "=?utf-8?q?=D0?= =?utf-8?q?=A1=D1=87?=", "Сч", false},
        {"mixed charsets", "=?koi8-r?b?8NLJ18XU?= =?windows-1251?q?=20=EC=E8=F0?=", "Привет мир", false},
        {"a decoded comma stays inside the name", "=?utf-8?b?0J/QtdGC0YDQvtCy?= =?utf-8?b?LCDQmNCy0LDQvQ==?=",
         "Петров, Иван", false},
        {"words among plain text keep its spaces", "Re: =?utf-8?b?0JTQvtCz?= (2)", "Re: Дог (2)", true},
        {"malformed words stay as written", "=?utf-8?x?abc?= =?utf-8?b?@@@?= =?utf-8?b?0J8",
         "=?utf-8?x?abc?= =?utf-8?b?@@@?= =?utf-8?b?0J8", true},
        {"Q underscores and a language tag", "=?utf-8*ru?q?=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82_=D0=B2=D1=81=D0=B5?=",
         "Привет все", false},
        {"raw Windows Cyrillic", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет", false},
    };
    return forms;
}

}  // namespace vrk::test
