/*
 * Reads single values out of the JSON a model wrote. The readers look their key up through arg,
 * check the JSON type and answer a default, an empty string, zero or nullopt instead of an error,
 * so a caller has no failure path to handle. Range limits are applied here too, after the type
 * check.
 */
#include "core/agent/tool_args.hpp"

#include <algorithm>

#include "core/agent/letter_id.hpp"
#include "core/text/unicode.hpp"

namespace vrk::agent {
namespace {

constexpr std::int64_t kDefaultSearchLimit = 10;
// Twenty letters already fill the model's view; more crowd out the answer.
constexpr std::int64_t kMostSearchLimit = 20;

// The answer points into `args`, so it is valid only while `args` lives unchanged.
const json::Value* arg(const json::Value& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    const auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

}  // namespace

std::string text_arg(const json::Value& args, std::string_view key) {
    const auto* v = arg(args, key);
    if (v == nullptr || !v->is_string()) return {};
    return std::string(text::trim(v->get_ref<const std::string&>()));
}

std::int64_t search_limit_arg(const json::Value& args) {
    const auto* v = arg(args, "limit");
    if (v == nullptr || !v->is_number_unsigned()) return kDefaultSearchLimit;
    // The minimum is taken unsigned, before the cast, so a value above the signed range becomes 20
    // and not a negative number. A limit of 500 gives 20, 0 stays 0, and -5 has already fallen to
    // 10 above.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), kMostSearchLimit));
}

std::optional<std::int64_t> integer_arg(const json::Value& args, std::string_view key) {
    const auto* v = arg(args, key);
    // Checked first because letter_id_value also serves message_id_arg, which takes texts such as
    // "#123"; here a text must count as absent.
    if (v == nullptr || !v->is_number_integer()) return std::nullopt;
    return letter_id_value(*v);
}

std::int64_t days_arg(const json::Value& args, std::int64_t fallback, std::int64_t least, std::int64_t most) {
    // The fallback is clamped as well: with a range of 1 to 30, a fallback of 90 gives 30. `least`
    // must not exceed `most`, or std::clamp is undefined.
    return std::clamp(integer_arg(args, "days").value_or(fallback), least, most);
}

std::int64_t message_id_arg(const json::Value& args) {
    const auto* v = arg(args, "message_id");
    if (v == nullptr) return 0;
    return letter_id_value(*v).value_or(0);
}

std::optional<std::string> folder_arg(const json::Value& args) {
    auto folder = text_arg(args, "folder");
    if (folder == "inbox" || folder == "sent") return folder;
    return std::nullopt;
}

std::string contact_name_arg(const json::Value& args) { return text_arg(args, "name"); }

}  // namespace vrk::agent
