/*
 * Turns a model's reply into tool calls or a final answer by trying ever looser readings.
 * parse_agent_step tries the tag form first when the text hints at it, then the widest JSON
 * object, and at last salvages an answer from broken text, so it has a result for any input.
 * parse_tool_calls is the stricter way in: it walks over consecutive JSON objects and returns an
 * empty list when the first one is no call. Both share is_tool_call and tool_call_of, and answers
 * pass through clean_answer_text whichever way they were found.
 */
#include "core/agent/agent_step.hpp"

#include <optional>

#include "core/agent/card_reading.hpp"
#include "core/text/pattern.hpp"
#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"

namespace vrk::agent {
namespace {

// Group 1 is the tool name, group 2 the body. (?s) lets the body run over several lines, and the
// lazy .*? ends it at the first closing tag, so a second call in the reply is not swallowed.
const text::Pattern& tool_invoke_regex() {
    static const text::Pattern p(R"re((?s)<(?:[\w-]+:)?invoke\s+name="([^"]+)"\s*>(.*?)</(?:[\w-]+:)?invoke>)re");
    return p;
}
const text::Pattern& tool_parameter_regex() {
    static const text::Pattern p(R"re((?s)<(?:[\w-]+:)?parameter\s+name="([^"]+)"[^>]*>(.*?)</(?:[\w-]+:)?parameter>)re");
    return p;
}
// The match takes in the opening quote of the value, so its end is where decode_string_body has to
// start.
const text::Pattern& answer_key_regex() {
    static const text::Pattern p(R"re("(?:final|answer|text|message|ответ)"\s*:\s*")re");
    return p;
}

std::optional<json::Value> read_json(std::string_view text) {
    auto parsed = json::parse_strict(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

// Reads only the first invoke element. Both groups are mandatory in the patterns, so they can be
// dereferenced once there is a match.
std::optional<ToolCall> call_form(std::string_view t) {
    const auto invoke = tool_invoke_regex().first_match(t);
    if (!invoke) return std::nullopt;
    ToolCall call{std::string(*invoke->group(t, 1)), json::Value::object(), {}};
    const auto body = *invoke->group(t, 2);
    for (const auto& param : tool_parameter_regex().all_matches(body)) {
        const std::string name(*param.group(body, 1));
        const auto value = text::trim(*param.group(body, 2));
        auto read = read_json(value);
        // A value that reads as JSON keeps its type, so 45 becomes a number; a bare word does not
        // parse and is kept as a string. A repeated parameter name overwrites the earlier value.
        call.args[name] = read ? std::move(*read) : json::Value(std::string(value));
    }
    return call;
}

bool is_tool_call(const json::Value& v) {
    if (!v.is_object()) return false;
    const auto tool = v.find("tool");
    return tool != v.end() && tool->is_string();
}

// Expects a value that is_tool_call has accepted, since "tool" is read without a check. Missing
// args stay an empty object, and a "why" that is no string is ignored.
ToolCall tool_call_of(const json::Value& v) {
    ToolCall call{v.at("tool").get<std::string>(), json::Value::object(), {}};
    if (const auto args = v.find("args"); args != v.end()) call.args = *args;
    if (const auto why = v.find("why"); why != v.end() && why->is_string())
        call.why = std::string(text::trim(why->get_ref<const std::string&>()));
    return call;
}

// Falls back in steps: the "cards" list, then a single "card", then the object itself, for a model
// that answers with a bare card. Items that cannot be read are skipped, and a list with no usable
// item counts as no list.
std::vector<AgentCard> cards_of(const json::Value& v) {
    std::vector<AgentCard> cards;
    if (const auto list = v.find("cards"); list != v.end() && list->is_array())
        for (const auto& item : *list)
            if (auto card = parse_agent_card(item)) cards.push_back(std::move(*card));
    if (!cards.empty()) return cards;
    if (const auto one = v.find("card"); one != v.end())
        if (auto card = parse_agent_card(*one)) return {std::move(*card)};
    if (auto card = parse_agent_card(v)) return {std::move(*card)};
    return {};
}

Final final_of(const json::Value& v) {
    Final step;
    // The first key that holds a string wins, even when that string is empty; a key with another
    // type is passed over.
    if (v.is_object())
        for (const char* key : {"final", "answer", "text", "message", "ответ"})
            if (const auto it = v.find(key); it != v.end() && it->is_string()) {
                step.answer = clean_answer_text(it->get_ref<const std::string&>());
                break;
            }
    step.cards = cards_of(v);
    return step;
}

// The longest slice from the first "{" to a "}" that reads as JSON.
std::optional<json::Value> json_form(std::string_view t) {
    const auto s = t.find('{');
    if (s == std::string_view::npos) return std::nullopt;
    // Going back from the end steps over prose or a code fence after the object. A "}" of an inner
    // object leaves the slice unclosed, so it fails to parse and the search goes on. The test is
    // made before the decrement, so the body sees e from the last index down to s.
    for (auto e = t.size(); e-- > s;)
        if (t[e] == '}')
            if (auto v = read_json(t.substr(s, e - s + 1))) return v;
    return std::nullopt;
}

bool is_hex_text(std::u32string_view s) {
    if (!s.empty() && s.front() == U'+') s.remove_prefix(1);
    if (s.empty()) return false;
    for (const char32_t c : s)
        if (!((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'))) return false;
    return true;
}

// The body of the JSON string that opens at the start of `rest`, decoded up to
// its closing quote; a cut reply leaves it unterminated.
std::string decode_string_body(std::string_view rest, bool& unterminated) {
    const auto chars = text::code_points(rest);
    std::u32string out;
    unterminated = true;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == U'"') {
            unterminated = false;
            break;
        }
        if (c != U'\\') {
            out.push_back(c);
            continue;
        }
        // A backslash as the last character means the reply was cut inside an escape; it is
        // dropped and `unterminated` stays true.
        if (++i == chars.size()) break;
        switch (const char32_t e = chars[i]) {
            case U'n': out.push_back(U'\n'); break;
            case U't': out.push_back(U'\t'); break;
            // Dropped, so that an escaped "\r\n" becomes a single line break.
            case U'r': break;
            case U'u': {
                // Up to four characters are consumed whether or not they turn out to be hex
                // digits. i + 1 is at most the size here, so substr does not throw, and at the
                // very end it gives an empty view.
                const auto taken = std::u32string_view(chars).substr(i + 1, 4);
                i += taken.size();
                if (is_hex_text(taken)) {
                    const auto digits = taken.front() == U'+' ? taken.substr(1) : taken;
                    char32_t code = 0;
                    // Setting bit 0x20 makes a letter lower case, so "F" and "f" both give 15.
                    // "0041" adds up to 4 * 16 + 1 = 65, the letter A.
                    for (const char32_t d : digits)
                        code = code * 16 + (d <= U'9' ? d - U'0' : (d | 0x20) - U'a' + 10);
                    // Surrogate halves are no characters by themselves and have no valid UTF-8
                    // form, so they are left out.
                    if (code < 0xD800 || (code > 0xDFFF && code <= 0x10FFFF)) out.push_back(code);
                }
                break;
            }
            default: out.push_back(e);
        }
    }
    return text::utf8_of(out);
}

// A reply that is neither a call nor JSON: the string after an answer key,
// however it ends, or else the whole text.
std::string salvaged_answer(std::string_view t) {
    // A reply cut off as {"final": "Готово has no closing brace for json_form, and gives "Готово…"
    // here; the ellipsis shows the user that the text breaks off. An empty string after the key
    // falls through to the whole text.
    if (const auto key = answer_key_regex().first_match(t)) {
        bool unterminated = false;
        std::string answer(text::trim_end(decode_string_body(t.substr(key->end()), unterminated)));
        if (!answer.empty()) return unterminated ? answer + "…" : answer;
    }
    return std::string(t);
}

// Where the JSON object opening at `from` closes, strings and their escapes
// passed over; npos when the text ends first.
std::size_t object_end(std::string_view r, std::size_t from) {
    // Braces and brackets share one counter, so "{]" would count as closed; the JSON parse of the
    // slice rejects it. `from` stands on a "{", so the depth is at least 1 before a closer is met
    // and never goes below zero.
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = from; i < r.size(); ++i) {
        const char c = r[i];
        if (in_string) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

AgentStep parse_agent_step(std::string_view reply) {
    const auto t = text::trim(reply);
    // Tags are tried before JSON because a parameter may itself hold an object such as {"days":
    // 45}, which json_form would take for the whole reply. If no complete call is found, the JSON
    // reading still gets its turn.
    const bool call_first = t.find('{') == std::string_view::npos ||
                            (t.find("invoke") != std::string_view::npos && t.find('<') != std::string_view::npos);
    if (call_first)
        if (auto call = call_form(t)) return std::move(*call);
    if (auto v = json_form(t)) {
        if (is_tool_call(*v)) return tool_call_of(*v);
        return final_of(*v);
    }
    return Final{clean_answer_text(salvaged_answer(t)), {}};
}

std::vector<ToolCall> parse_tool_calls(std::string_view reply) {
    auto r = reply;
    if (const auto think = r.rfind("</think>"); think != std::string_view::npos)
        r = r.substr(think + std::string_view("</think>").size());
    std::vector<ToolCall> calls;
    for (auto open = r.find('{'); open != std::string_view::npos; open = r.find('{', open)) {
        const auto close = object_end(r, open);
        if (close == std::string_view::npos) break;
        auto v = read_json(r.substr(open, close - open + 1));
        // Stops instead of skipping: in a reply with a call, a final answer and another call, only
        // the first call is returned.
        if (!v || !is_tool_call(*v)) break;
        calls.push_back(tool_call_of(*v));
        open = close + 1;
    }
    return calls;
}

std::string clean_answer_text(std::string_view text) {
    std::string s(text);
    for (const char* tag : {"<br>", "<br/>", "<br />", "<BR>", "<BR/>", "<BR />", "<p>", "</p>"})
        s = text::replace_all(s, tag, "\n");
    std::string out;
    bool in_blank_run = false;
    std::size_t start = 0;
    // The <= gives the text after the last line break its turn even when it is empty; start then
    // becomes size + 1 and the loop ends.
    while (start <= s.size()) {
        auto end = s.find('\n', start);
        if (end == std::string::npos) end = s.size();
        const auto line = std::string_view(s).substr(start, end - start);
        const bool blank = text::trim(line).empty();
        // Only the first blank line of a run is kept, so "a<br><br><br>b" becomes "a", one empty
        // line and "b". Blank lines at either end go with the last trim.
        if (!blank || !in_blank_run) {
            out += text::trim_end(line);
            out += '\n';
        }
        in_blank_run = blank;
        start = end + 1;
    }
    return std::string(text::trim(out));
}

}  // namespace vrk::agent
