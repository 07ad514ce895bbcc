// What each record refuses, and that the refusal names the record or the key,
// so a malformed argument or stored value says which record was expected.
#include <gtest/gtest.h>

#include <functional>

#include "core/facts/key_fact.hpp"
#include "core/json/record_reader.hpp"
#include "core/mail/outgoing/outgoing.hpp"
#include "core/mail/accounts/servers.hpp"
#include "core/meeting/agenda.hpp"
#include "core/meeting/suggestion.hpp"
#include "core/proposals/task_origin.hpp"
#include "core/trash/trash_payload.hpp"

using namespace vrk;

namespace {

// Turns a result of whatever type into plain text, so that readers returning different records can
// share one table of expected strings.
template <class T>
std::string failure(const Result<T>& r) {
    return r.ok() ? "(read without error)" : r.error().text();
}

// Readers that take an already parsed argument get it parsed here first.
template <class F>
std::function<std::string(std::string_view)> from_value(F read) {
    // The reader is captured by value because the returned function outlives this call and is kept
    // in the table rows.
    return [read](std::string_view text) {
        auto parsed = json::parse_strict(text);
        // Text that is no JSON at all yields the parser's own message and the reader is never
        // called; the parsed value is dereferenced only after ok().
        return parsed.ok() ? failure(read(*parsed)) : failure(parsed);
    };
}

// The lambdas below bring all readers to one shape, text in and error text out. Those built with
// from_value hand over a parsed value, so their expected messages end without a line and column.
TEST(DecodingErrors, EachRecordRefusesWhatIsNotItsForm) {
    const auto agenda = [](std::string_view t) { return failure(meeting::AgendaItem::deserialize(t)); };
    // Goes through the generic record reader, which takes a single record here; only the missing
    // `item` is a fault, as the record forms test reads one without status and note.
    const auto result = [](std::string_view t) { return failure(json::read_record<meeting::AgendaResult>(t)); };
    const auto payload = [](std::string_view t) { return failure(trash::Part::deserialize(t)); };
    const auto rows = from_value([](const json::Value& v) { return trash::trash_rows_deserialize(v); });
    // A short array is fine for this record, so only the sixth element is refused. The column is
    // that of the closing bracket: six quoted letters, five commas and two brackets make 25.
    const auto origin = [](std::string_view t) { return failure(proposals::TaskOrigin::deserialize(t)); };
    // No key is required here, but the types are strict: `due` may be null while `who` may not,
    // and a date written as a number is refused. A repeated key is reported where its second name
    // ends, before its value is looked at.
    const auto suggest = [](std::string_view t) { return failure(meeting::Suggestion::deserialize(t)); };
    // Required are `to`, `subject` and `body`. The body is the fourth element of the array form,
    // so three elements are too few, while twelve exceed the eleven fields. A fault inside an
    // attachment is reported under the outer key `attachments`.
    const auto letter = [](std::string_view t) { return failure(mail::Outgoing::deserialize(t)); };
    // The same record read from a parsed command argument: the reason is worded alike, only the
    // place is gone.
    const auto letter_arg = from_value([](const json::Value& v) { return mail::Outgoing::from_arg(v); });
    // All three elements of a file are needed, so an array of two and one of four both fail, each
    // with its own message.
    const auto files = from_value([](const json::Value& v) { return mail::NewInviteFile::list_from_arg(v); });
    // Ports must fit u16: 70000 and -1 have the right type but a bad value, whereas 465.0 has the
    // wrong type even though its value is whole, and is printed as 465. The key `caldav` may be
    // left out but not be null.
    const auto servers = from_value([](const json::Value& v) { return mail::Servers::from_arg(v); });
    // Letter numbers are unsigned, so -1 is a bad value and 1.5 a bad type. The path stops at
    // `letters` and does not give the index; the column does, as 16 is the last byte of -1.
    const auto fact = [](std::string_view t) { return failure(facts::KeyFact::deserialize(t)); };
    // The list form wraps the same record and refuses a single fact without brackets, placing the
    // error at the end of that map.
    const auto facts_list = [](std::string_view t) { return failure(facts::KeyFact::deserialize_list(t)); };

    // The reader travels with its input, so a row can be moved or added without touching the loop.
    struct Case {
        std::function<std::string(std::string_view)> read;
        std::string input;
        // The whole message is compared, position included. Changing an input by one byte before
        // the fault therefore shifts the column expected here.
        std::string error;
    };
    // The three required fields without braces, so that a case can append its own faulty key. They
    // take 38 bytes and the opening brace one more, so an appended comma stands at column 40. The
    // second "to" then fills 41 to 44, and 44 is the column reported for the duplicate.
    const std::string kLetter = R"("to":"a@x.ru","subject":"s","body":"b")";
    // Stops before the required `smtpPort`, so closing the brace at once gives the missing field
    // case, and the other cases add a port of their own.
    const std::string kServers = R"("imapHost":"i","imapPort":993,"smtpHost":"s")";
    // A reader given the text names the place just after the value at fault
    // (the whole record when a field is missing); one given a value parsed
    // elsewhere, as a command's arguments are, has no text to name a place in.
    const std::vector<Case> cases = {
        // agenda
        {agenda, R"([{"id":"1"},{"text":"без id"}])", "json: missing field `id` at line 1 column 32"},
        {agenda, R"([{"id":"1","note":null}])",
         "json: invalid type: null, expected a string at `note` at line 1 column 22"},
        {agenda, R"([{"id":"1","manual":"да"}])",
         "json: invalid type: string \"да\", expected a boolean at `manual` at line 1 column 26"},
        {agenda, R"(["пункт"])",
         "json: invalid type: string \"пункт\", expected struct AgendaItem at line 1 column 13"},
        {agenda, "[[]]", "json: invalid length 0, expected struct AgendaItem with 5 elements at line 1 column 3"},
        {agenda, R"({"id":"1"})", "json: invalid type: map, expected a sequence at line 1 column 10"},
        {agenda, "[\n  {\"id\":\"1\"},\n  {\"text\":\"без id\"}\n]", "json: missing field `id` at line 3 column 22"},
        {result, R"({"status":"covered"})", "json: missing field `item` at line 1 column 20"},
        {result, "7", "json: invalid type: integer `7`, expected struct AgendaResult at line 1 column 1"},
        // trash payload
        {payload, R"({"tbl":"tasks","rows":[]})", "json: invalid type: map, expected a sequence at line 1 column 25"},
        {payload, R"([{"tbl":"tasks","rows":[]},])",
         "json: syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal "
         "at line 1 column 28"},
        {payload, R"([{"tbl":"tasks","rows":[]}] x)",
         "json: syntax error while parsing value - invalid literal; expected end of input at line 1 column 29"},
        {payload, "[{\"tbl\":\"tasks\",\n\"rows\":[]},\n]",
         "json: syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal at line 3 column 1"},
        // the text read so far is not quoted back: it may hold anything
        {payload, "[{\"tbl\":\"пароль\nqwerty\"}]",
         "json: syntax error while parsing value - invalid string: control character U+000A (LF) must be escaped to "
         "\\u000A or \\n at line 2 column 0"},
        {payload, R"([{"rows":[]}])", "json: missing field `tbl` at line 1 column 12"},
        {payload, R"([{"tbl":"tasks"}])", "json: missing field `rows` at line 1 column 16"},
        {payload, R"([{"tbl":5,"rows":[]}])",
         "json: invalid type: integer `5`, expected a string at `tbl` at line 1 column 9"},
        {payload, R"([{"tbl":"tasks","rows":[[1]]}])",
         "json: invalid type: sequence, expected a map at `rows` at line 1 column 27"},
        {payload, R"([{"tbl":"tasks","tbl":"drafts","rows":[]}])", "json: duplicate field `tbl` at line 1 column 21"},
        {payload, R"([["tasks"]])", "json: invalid length 1, expected struct Part with 2 elements at line 1 column 10"},
        {payload, R"([["tasks",[],1]])",
         "json: invalid length 3, expected fewer elements in array at line 1 column 15"},
        {payload, R"(["tasks"])", "json: invalid type: string \"tasks\", expected struct Part at line 1 column 8"},
        {rows, R"([{"id":1},2])", "json: invalid type: integer `2`, expected a map"},
        // task origin
        {origin, R"({"title":null})", "json: invalid type: null, expected a string at `title` at line 1 column 13"},
        {origin, R"({"ref":"a","ref":"b"})", "json: duplicate field `ref` at line 1 column 16"},
        {origin, R"(["a","b","c","d","e","f"])",
         "json: invalid length 6, expected fewer elements in array at line 1 column 25"},
        {origin, R"("box@x.ru")",
         "json: invalid type: string \"box@x.ru\", expected struct TaskOrigin at line 1 column 10"},
        // meeting suggestions
        {suggest, R"([{"kind":"task","who":null}])",
         "json: invalid type: null, expected a string at `who` at line 1 column 26"},
        {suggest, R"([{"due":20250301}])",
         "json: invalid type: integer `20250301`, expected a string at `due` at line 1 column 16"},
        {suggest, R"([["task","","","","",""]])",
         "json: invalid length 6, expected fewer elements in array at line 1 column 24"},
        {suggest, R"([{"kind":"task","kind":"decision"}])", "json: duplicate field `kind` at line 1 column 22"},
        {suggest, R"({"kind":"task"})", "json: invalid type: map, expected a sequence at line 1 column 15"},
        {suggest, "[true]", "json: invalid type: boolean `true`, expected struct Suggestion at line 1 column 5"},
        // outgoing letter
        {letter, R"({"subject":"s","body":"b"})", "json: missing field `to` at line 1 column 26"},
        {letter, R"({"to":"a@x.ru","body":"b"})", "json: missing field `subject` at line 1 column 26"},
        {letter, R"({"to":"a@x.ru","subject":"s"})", "json: missing field `body` at line 1 column 29"},
        {letter, "{" + kLetter + R"(,"to":"b@x.ru"})", "json: duplicate field `to` at line 1 column 44"},
        {letter, "{" + kLetter + R"(,"forwardOf":1.5})",
         "json: invalid type: floating point `1.5`, expected i64 at `forwardOf` at line 1 column 55"},
        {letter, "{" + kLetter + R"(,"forwardOf":"12"})",
         "json: invalid type: string \"12\", expected i64 at `forwardOf` at line 1 column 56"},
        {letter, "{" + kLetter + R"(,"cc":null})",
         "json: invalid type: null, expected a string at `cc` at line 1 column 49"},
        {letter, "{" + kLetter + R"(,"references":"<1@x>"})",
         "json: invalid type: string \"<1@x>\", expected a sequence at `references` at line 1 column 60"},
        {letter, "{" + kLetter + R"(,"attachments":[{"name":"a","mime":"b"}]})",
         "json: missing field `data` at `attachments` at line 1 column 78"},
        {letter, "{" + kLetter + R"(,"attachments":[["a","b"]]})",
         "json: invalid length 2, expected struct OutAttachment with 3 elements at `attachments` "
         "at line 1 column 64"},
        {letter, R"(["a","b","c"])",
         "json: invalid length 3, expected struct Outgoing with 11 elements at line 1 column 13"},
        {letter, R"(["a","","s","b",null,null,[],[],null,null,null,null])",
         "json: invalid length 12, expected fewer elements in array at line 1 column 52"},
        {letter, "{" + kLetter + "} ,",
         "json: syntax error while parsing value - unexpected ','; expected end of input at line 1 column 42"},
        {letter_arg, R"("a@x.ru")", "json: invalid type: string \"a@x.ru\", expected struct Outgoing"},
        {files, R"({"name":"a"})", "json: invalid type: map, expected a sequence"},
        {files, R"([["a","b"]])", "json: invalid length 2, expected struct NewInviteFile with 3 elements"},
        {files, R"([["a","b","c","d"]])", "json: invalid length 4, expected fewer elements in array"},
        {files, "[5]", "json: invalid type: integer `5`, expected struct NewInviteFile"},
        // mail servers
        {servers, "{" + kServers + R"(,"smtpPort":70000})",
         "json: invalid value: integer `70000`, expected u16 at `smtpPort`"},
        {servers, "{" + kServers + R"(,"smtpPort":-1})",
         "json: invalid value: integer `-1`, expected u16 at `smtpPort`"},
        {servers, "{" + kServers + R"(,"smtpPort":465.0})",
         "json: invalid type: floating point `465`, expected u16 at `smtpPort`"},
        {servers, "{" + kServers + R"(,"smtpPort":465,"caldav":null})",
         "json: invalid type: null, expected a string at `caldav`"},
        {servers, "{" + kServers + "}", "json: missing field `smtpPort`"},
        {servers, R"(["i",993,"s"])", "json: invalid length 3, expected struct Servers with 5 elements"},
        {servers, R"(["i",993,"s",465,"",1])", "json: invalid length 6, expected fewer elements in array"},
        {servers, "true", "json: invalid type: boolean `true`, expected struct Servers"},
        // key facts
        {fact, R"({"letters":[1,-1]})",
         "json: invalid value: integer `-1`, expected u64 at `letters` at line 1 column 16"},
        {fact, R"({"letters":[1.5]})",
         "json: invalid type: floating point `1.5`, expected u64 at `letters` at line 1 column 15"},
        {fact, R"({"kind":"срок","kind":"риск"})", "json: duplicate field `kind` at line 1 column 25"},
        {fact, R"("срок")", "json: invalid type: string \"срок\", expected struct KeyFact at line 1 column 10"},
        {facts_list, R"([{"who":5}])",
         "json: invalid type: integer `5`, expected a string at `who` at line 1 column 9"},
        {facts_list, R"({"kind":"срок"})", "json: invalid type: map, expected a sequence at line 1 column 19"},
    };
    for (const auto& c : cases) {
        const std::string got = c.read(c.input);
        // A mismatch does not end the loop, and the input is printed because the rows have no
        // names.
        EXPECT_EQ(got, c.error) << c.input;
    }
}

}  // namespace
