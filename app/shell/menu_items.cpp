/*
 * Supplies menu labels and turns shortcut text into a set of modifier bits and one canonical key
 * name. parse_accelerator first separates the key from the modifiers, then reads the modifiers
 * from left to right and looks the key up last. Tokens are put in upper case before modifier and
 * key_name see them, because both compare with upper-case spellings only. Any token that is not
 * understood voids the whole shortcut, and custom_item then keeps the item without one.
 */
#include "app/shell/menu_items.hpp"

#include <array>
#include <utility>

namespace vrk::shell {
namespace {

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Several spellings share one bit: "CmdOrCtrl" and "Control" both give Ctrl, whereas "Cmd" alone
// gives Super.
std::optional<std::uint8_t> modifier(const std::string& token) {
    if (token == "CMDORCTRL" || token == "CMDORCONTROL" || token == "COMMANDORCONTROL" || token == "COMMANDORCTRL" ||
        token == "CTRL" || token == "CONTROL")
        return Accelerator::Ctrl;
    if (token == "SHIFT") return Accelerator::Shift;
    if (token == "ALT" || token == "OPTION") return Accelerator::Alt;
    if (token == "SUPER" || token == "CMD" || token == "COMMAND" || token == "META") return Accelerator::Super;
    return std::nullopt;
}

// The key's canonical name, or nothing for a token that names no key.
std::optional<std::string> key_name(const std::string& token) {
    if (token.empty()) return std::nullopt;
    if (token.size() == 1) {
        const char c = token[0];
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return token;
        static constexpr std::pair<char, const char*> kSigns[] = {
            {',', "Comma"}, {'.', "Period"}, {'/', "Slash"},     {'\\', "Backslash"}, {';', "Semicolon"},
            {'\'', "Quote"}, {'`', "Backquote"}, {'[', "BracketLeft"}, {']', "BracketRight"}, {'=', "Equal"},
            {'-', "Minus"},
        };
        for (auto [sign, name] : kSigns)
            if (c == sign) return name;
        return std::nullopt;
    }
    // A lone "F" has already returned as a letter, so token[1] exists here. The length limit keeps
    // n at 99 or less. A name of up to three characters starting with F would never reach the
    // table below.
    if (token[0] == 'F' && token.size() <= 3) {
        int n = 0;
        for (std::size_t i = 1; i < token.size(); ++i) {
            if (token[i] < '0' || token[i] > '9') return std::nullopt;
            n = n * 10 + (token[i] - '0');
        }
        // The test for a leading zero refuses "F05", so each function key has a single spelling
        // and equal shortcuts compare equal.
        if (n >= 1 && n <= 24 && token[1] != '0') return token;
        return std::nullopt;
    }
    // Words for signs map to the same names as the signs themselves, so "Ctrl+," and "Ctrl+Comma"
    // give equal accelerators.
    static constexpr std::pair<const char*, const char*> kNamed[] = {
        {"ENTER", "Enter"},       {"RETURN", "Enter"},       {"SPACE", "Space"},       {"TAB", "Tab"},
        {"BACKSPACE", "Backspace"}, {"DELETE", "Delete"},     {"ESC", "Escape"},        {"ESCAPE", "Escape"},
        {"INSERT", "Insert"},     {"HOME", "Home"},          {"END", "End"},           {"PAGEUP", "PageUp"},
        {"PAGEDOWN", "PageDown"}, {"UP", "Up"},              {"DOWN", "Down"},         {"LEFT", "Left"},
        {"RIGHT", "Right"},       {"PLUS", "Plus"},          {"COMMA", "Comma"},       {"PERIOD", "Period"},
        {"SLASH", "Slash"},       {"MINUS", "Minus"},        {"EQUAL", "Equal"},
    };
    for (auto [name, canonical] : kNamed)
        if (token == name) return canonical;
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> standard_item_label(StandardItem item) {
    switch (item) {
        case StandardItem::About: return "О программе «Ворна Кордант»";
        case StandardItem::Services: return "Службы";
        case StandardItem::Hide: return "Скрыть «Ворна Кордант»";
        case StandardItem::HideOthers: return "Скрыть остальные";
        case StandardItem::ShowAll: return "Показать все";
        case StandardItem::Quit: return "Завершить «Ворна Кордант»";
        case StandardItem::CloseWindow: return "Закрыть окно";
        case StandardItem::Undo: return "Отменить";
        case StandardItem::Redo: return "Повторить";
        case StandardItem::Cut: return "Вырезать";
        case StandardItem::Copy: return "Копировать";
        case StandardItem::Paste: return "Вставить";
        case StandardItem::SelectAll: return "Выбрать всё";
        case StandardItem::FullScreen: return "Во весь экран";
        case StandardItem::Minimise: return "Свернуть";
        case StandardItem::Maximise: return "Изменить масштаб";
        case StandardItem::Separator: return std::nullopt;
    }
    // Reached only by a value outside the enumerators, since the switch has no default.
    return std::nullopt;
}

std::optional<Accelerator> parse_accelerator(std::string_view text) {
    Accelerator accelerator;
    std::string_view modifiers = text;
    std::string key_token;
    // "+" itself may be the key: "Ctrl++" or a lone "+".
    if (text == "+") {
        modifiers = {};
        key_token = "+";
    } else if (text.ends_with("++")) {
        // Drops both the joining plus and the key: "Ctrl++" leaves "Ctrl". A bare "++" leaves
        // nothing before the joining plus and is refused.
        modifiers = text.substr(0, text.size() - 2);
        key_token = "+";
        if (modifiers.empty()) return std::nullopt;
    } else {
        // The key follows the last plus: "Shift+Alt+F5" splits into "Shift+Alt" and "F5". For
        // "Ctrl+" the key is empty, which key_name refuses.
        const auto plus = text.rfind('+');
        key_token = upper_ascii(plus == std::string_view::npos ? text : text.substr(plus + 1));
        modifiers = plus == std::string_view::npos ? std::string_view() : text.substr(0, plus);
        if (plus != std::string_view::npos && modifiers.empty()) return std::nullopt;
    }
    while (!modifiers.empty()) {
        const auto plus = modifiers.find('+');
        auto m = modifier(upper_ascii(modifiers.substr(0, plus)));
        // A modifier given twice is an error even under two spellings, as in "Ctrl+Control+N".
        if (!m || (accelerator.modifiers & *m)) return std::nullopt;
        accelerator.modifiers |= *m;
        if (plus == std::string_view::npos) break;
        modifiers = modifiers.substr(plus + 1);
        // A plus with nothing after it means an empty modifier. Without this test "Ctrl++N" would
        // be accepted as "Ctrl+N".
        if (modifiers.empty()) return std::nullopt;
    }
    // key_name has no entry for the sign "+", so it is named here, with the same result as the
    // word "Plus".
    auto key = key_token == "+" ? std::optional<std::string>("Plus") : key_name(key_token);
    if (!key) return std::nullopt;
    accelerator.key = *key;
    return accelerator;
}

CustomItem custom_item(std::string id, std::string label, std::optional<std::string_view> accelerator) {
    CustomItem item{std::move(id), std::move(label), true, std::nullopt};
    if (accelerator) item.accelerator = parse_accelerator(*accelerator);
    return item;
}

}  // namespace vrk::shell
