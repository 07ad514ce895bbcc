// What the front end, the vault and the providers send is read strictly, and a
// refusal names the record that was expected, so a failing command says what
// it could not read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/records/assist_line.hpp"
#include "app/records/doc_src.hpp"
#include "app/records/fwd_target.hpp"
#include "app/records/meeting_protocol.hpp"
#include "core/chat/api_err.hpp"
#include "core/gateway/anthropic/answer.hpp"
#include "core/gateway/gigachat/answer.hpp"
#include "core/gateway/openai/answer.hpp"
#include "core/gateway/providers.hpp"
#include "core/json/record_reader.hpp"

namespace {

using namespace vrk;

// Parses `text` strictly and reads a T from it; gives the error text, or "" on success.
template <class T>
std::string error_of(std::string_view text) {
    // Parsing comes first and stands apart from reading. A text that is not JSON, or that the
    // strict parser refuses, never reaches the reader of T, so the message returned below is the
    // parser's own.
    auto value = json::parse_strict(text);
    if (!value) return value.error().detail();
    // The record read is thrown away, as only the message counts here. T must be
    // default-constructible because the reader fills an existing object.
    T out{};
    std::string error;
    using json::read_value;
    // The unqualified call lets argument-dependent lookup consider overloads in the namespace of
    // T, while the using-declaration adds those of `json`. "" stands for success, so a reader that
    // returned false with an empty `error` would look the same as one that succeeded.
    return read_value(*value, out, error) ? std::string() : error;
}

using Decode = std::string (*)(std::string_view);

struct Case {
    const char* what;
    // Each `error_of<T>` instantiation has this same signature, which lets one table hold rows for
    // unrelated record types.
    Decode decode;
    // An owning string rather than a literal, since the nesting row joins its text at run time.
    // The decoder gets only a view of it, valid while the row lives.
    std::string text;
    std::string error;  // the whole message, or a part of it when `whole` is false
    // Rows that leave this out are compared in full. With `false` the expected part must not be
    // empty, because an empty string is found in every message and the row would check nothing.
    bool whole = true;
};

// Gives `depth` opening brackets and then as many closing ones, so 3 yields `[[[]]]`, with an
// empty array innermost. The depth must not be negative: it is converted to an unsigned length.
// Zero gives an empty text, which is no JSON value.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(DecodingErrors, NameTheRecordAndTheFault) {
    // The name in a message is not always the C++ type's: `AssistLine` reports itself as `Target`
    // and `MeetingProtocol` as `Protocol`. Numbers of the right kind but out of range give
    // "invalid value", as with -1 for usize or 9223372036854775808, one above the largest i64; 1.5
    // for usize is "invalid type". A fault inside a member names that member after "at", without a
    // list index. In the nesting row the object is level 1 and the 128th bracket opens level 129;
    // five characters precede the brackets, hence column 133.
    const std::vector<Case> cases = {
        // the record's own name, in each of its forms
        {"forward target of two elements", error_of<records::FwdTarget>, R"(["a","b"])",
         "invalid length 2, expected struct FwdTarget with 3 elements"},
        {"reply target as a number", error_of<std::optional<records::AssistLine>>, "5",
         "invalid type: integer `5`, expected struct Target"},
        {"protocol as a string", error_of<records::MeetingProtocol>, R"("протокол")",
         R"(invalid type: string "протокол", expected struct Protocol)"},
        {"document source as true", error_of<records::DocSrc>, "true",
         "invalid type: boolean `true`, expected struct DocSrc"},
        {"error body as a string", error_of<chat::ApiErr>, R"("нет")",
         R"(invalid type: string "нет", expected struct ApiErr)"},
        {"gateway kind true", error_of<gateway::GatewayConfig>, R"({"kind":true,"api_key":"k","model":"m"})",
         "invalid type: boolean `true`, expected variant identifier"},
        {"gateway without kind", error_of<gateway::GatewayConfig>, R"({"api_key":"k","model":"m"})",
         "missing field `kind`"},
        {"gateway of an unknown kind", error_of<gateway::GatewayConfig>, R"({"kind":"openai","model":"m"})",
         "unknown variant `openai`", false},
        {"too many elements", error_of<records::AssistLine>, R"(["a",true,1,"t","q","x"])",
         "invalid length 6, expected fewer elements in array"},

        // field types and ranges
        {"targets null", error_of<std::vector<records::FwdTarget>>, "null",
         "invalid type: null, expected a sequence"},
        {"who null", error_of<records::AssistLine>, R"({"who":null})",
         "invalid type: null, expected a string at `who`"},
        {"index below zero", error_of<records::DocSrc>, R"({"index":-1})",
         "invalid value: integer `-1`, expected usize at `index`"},
        {"fractional index", error_of<records::DocSrc>, R"({"index":1.5})",
         "invalid type: floating point `1.5`, expected usize at `index`"},
        {"chat beyond i64", error_of<records::DocSrc>, R"({"tgChat":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64 at `tgChat`"},
        {"masked as a string", error_of<gateway::GatewayConfig>,
         R"({"kind":"open_ai_compatible","base_url":"u","api_key":"k","model":"m","masked":"yes"})",
         R"(invalid type: string "yes", expected a boolean at `masked`)"},
        {"proxy as a number", error_of<gateway::GatewayConfig>,
         R"({"kind":"anthropic","api_key":"k","model":"m","proxy":8080})",
         "invalid type: integer `8080`, expected a string at `proxy`"},

        // missing and repeated keys
        {"openai config without masked", error_of<gateway::GatewayConfig>,
         R"({"kind":"open_ai_compatible","base_url":"u","api_key":"k","model":"m"})", "missing field `masked`"},
        {"provider list without items", error_of<gateway::Providers>, R"({"defaultId":"p1"})",
         "missing field `items`"},
        {"entry whose config lacks a model", error_of<gateway::ProviderEntry>,
         R"({"id":"p1","name":"Claude","config":{"kind":"anthropic","api_key":"k"}})",
         "missing field `model` at `config`"},
        {"task without what", error_of<records::MeetingProtocol>, R"({"tasks":[{"who":"Анна"}]})",
         "missing field `what` at `tasks`"},
        {"agenda result without item", error_of<records::MeetingProtocol>, R"({"agenda":[{"status":"covered"}]})",
         "missing field `item` at `agenda`"},
        {"both spellings of the note", error_of<records::MeetingProtocol>,
         R"({"outcomeNote":"a","outcome_note":"b"})", "duplicate field `outcome_note`"},
        {"a key given twice", error_of<records::FwdTarget>, R"({"roomId":"!a","roomId":"!b"})",
         "duplicate field `roomId` at line 1 column 23"},
        {"GigaChat message without content", error_of<gateway::gigachat::Answer>,
         R"({"choices":[{"message":{"role":"assistant"}}]})", "missing field `content`", false},
        {"Anthropic block without type", error_of<gateway::anthropic::Answer>, R"({"content":[{"text":"x"}]})",
         "missing field `type`", false},
        {"OpenAI choice without message", error_of<gateway::openai::Answer>,
         R"({"choices":[{"finish_reason":"stop"}]})", "missing field `message`", false},
        {"empty choice array", error_of<gateway::openai::Choice>, "[]",
         "invalid length 0, expected struct Choice with 2 elements"},

        // the document as a whole
        {"nesting of 129 levels", error_of<records::FwdTarget>, R"({"x":)" + nested_arrays(128) + "}",
         "recursion limit exceeded at line 1 column 133"},
        {"not JSON", error_of<records::FwdTarget>, "{roomId}",
         "syntax error while parsing object key - invalid literal; expected string literal at line 1 column 2"},
    };
    // The checks in the loop are EXPECT, not ASSERT, so one wrong message does not hide the rows
    // after it.
    for (const auto& c : cases) {
        // If an input is accepted by mistake, this is "", which fails both forms of comparison
        // below, as every row expects some text.
        const std::string error = c.decode(c.text);
        if (c.whole)
            EXPECT_EQ(error, c.error) << c.what;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

// The counterpart of the refusals above: extra keys must not break reading, whether they hold
// scalars, objects or deep arrays, and also when they sit inside a nested record, like `index` in
// an OpenAI choice. The Anthropic row also puts `kind` after other members, so the variant cannot
// depend on `kind` coming first.
TEST(DecodingErrors, UnknownKeysAreSkippedWhateverTheirValue) {
    // One level less than in the refused case above, so the two tests together pin the limit from
    // both sides. A skipped value still counts towards the depth.
    const std::string deep = nested_arrays(127);  // with the record itself: 128 levels, the most allowed
    const std::vector<std::pair<Decode, std::string>> cases = {
        {error_of<records::FwdTarget>, R"({"roomId":"!r","later":)" + deep + "}"},
        {error_of<records::AssistLine>, R"({"who":"Анна","avatar":{"url":null,"n":[1,2.5]}})"},
        {error_of<records::DocSrc>, R"({"messageId":7,"preview":true})"},
        {error_of<gateway::GatewayConfig>,
         R"({"model":"m","api_key":"k","kind":"anthropic","max_tokens":4096,"thinking":true})"},
        {error_of<gateway::openai::Answer>,
         R"({"id":"x","usage":{"total_tokens":3},"choices":[{"index":0,"message":{"role":"assistant","content":"да"}}]})"},
    };
    // Success is the empty message, so a failure prints the refusal itself next to the input that
    // caused it.
    for (const auto& [decode, text] : cases) EXPECT_EQ(decode(text), "") << text;
}

}  // namespace
