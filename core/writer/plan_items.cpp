#include "core/writer/plan_items.hpp"

#include <array>
#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "core/text/unicode.hpp"

namespace vrk::writer {
namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 5> kPlanKinds = {"meeting", "request", "deadline", "promise_mine",
                                                        "promise_theirs"};
constexpr std::size_t kMinPositional = 2;
constexpr std::size_t kMaxPositional = 7;

// One JSON value spanning the whole text (white space may follow it); nothing
// for anything else.
std::optional<Json> parse_span(std::string_view text) {
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// The part of the text from the first `open` through the last `close`.
std::optional<std::string_view> bracketed(std::string_view text, char open, char close) {
    const std::size_t first = text.find(open);
    const std::size_t last = text.rfind(close);
    if (first == std::string_view::npos || last == std::string_view::npos || first >= last) return std::nullopt;
    return text.substr(first, last - first + 1);
}

std::vector<Json> entries_of(std::string_view answer) {
    const std::string_view text = text::trim(answer);
    if (auto span = bracketed(text, '[', ']')) {
        if (auto list = parse_span(*span); list && list->is_array() && !list->empty())
            return list->get<std::vector<Json>>();
    }
    if (auto span = bracketed(text, '{', '}')) {
        // An object that wraps the list ({"items": [...]}): its first array
        // member, by name in byte order, which is the order the object keeps.
        if (auto object = parse_span(*span); object && object->is_object())
            for (auto& [name, member] : object->items())
                if (member.is_array()) return member.get<std::vector<Json>>();
    }
    return {};
}

bool is_count(const Json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// "2", " 2 " and "+2" are the number a model meant; anything else is not.
std::optional<std::uint64_t> count_in_text(std::string_view s) {
    s = text::trim(s);
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty() || !std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

void normalise(Json& entry) {
    if (auto letter = entry.find("letter"); letter != entry.end()) {
        if (letter->is_string())
            if (auto n = count_in_text(letter->get_ref<const std::string&>())) *letter = *n;
        if (!is_count(*letter)) entry.erase(letter);
    }
    if (auto time = entry.find("time"); time != entry.end() && time->is_string()) {
        const auto& t = time->get_ref<const std::string&>();
        if (text::trim(t).empty() || t == "null") *time = nullptr;
    }
    if (auto kind = entry.find("kind"); kind != entry.end() && kind->is_string())
        *kind = text::to_lower(text::trim(kind->get_ref<const std::string&>()));
}

// Reads one field: absent or null leaves `out` as it is; a value of another
// type fails the entry.
bool read_text(const Json* v, std::string& out) {
    if (!v || v->is_null()) return true;
    if (!v->is_string()) return false;
    out = v->get<std::string>();
    return true;
}

bool read_text(const Json* v, std::optional<std::string>& out) {
    if (!v || v->is_null()) return true;
    if (!v->is_string()) return false;
    out = v->get<std::string>();
    return true;
}

bool read_letter(const Json* v, std::optional<std::uint64_t>& out) {
    if (!v || v->is_null()) return true;
    if (!is_count(*v)) return false;
    out = v->get<std::uint64_t>();
    return true;
}

std::optional<PlanItem> decode(const Json& entry) {
    std::array<const Json*, kMaxPositional> fields{};
    if (entry.is_object()) {
        constexpr std::array<std::string_view, kMaxPositional> kNames = {"kind", "title", "date", "time",
                                                                         "with", "quote", "letter"};
        for (std::size_t i = 0; i < kNames.size(); ++i)
            if (auto found = entry.find(kNames[i]); found != entry.end()) fields[i] = &*found;
    } else if (entry.is_array()) {
        if (entry.size() < kMinPositional || entry.size() > kMaxPositional) return std::nullopt;
        for (std::size_t i = 0; i < entry.size(); ++i) fields[i] = &entry[i];
    } else {
        return std::nullopt;
    }
    // The kind and the title are what an item is; without them there is none.
    if (!fields[0] || !fields[0]->is_string() || !fields[1] || !fields[1]->is_string()) return std::nullopt;
    PlanItem item;
    item.kind = fields[0]->get<std::string>();
    item.title = fields[1]->get<std::string>();
    if (!read_text(fields[2], item.date) || !read_text(fields[3], item.time) || !read_text(fields[4], item.with) ||
        !read_text(fields[5], item.quote) || !read_letter(fields[6], item.letter))
        return std::nullopt;
    return item;
}

}  // namespace

std::vector<PlanItem> collect_plan_items(std::string_view answer) {
    std::vector<PlanItem> items;
    for (auto& entry : entries_of(answer)) {
        if (entry.is_object()) normalise(entry);
        auto item = decode(entry);
        if (item && std::ranges::find(kPlanKinds, item->kind) != kPlanKinds.end()) items.push_back(std::move(*item));
    }
    return items;
}

}  // namespace vrk::writer
