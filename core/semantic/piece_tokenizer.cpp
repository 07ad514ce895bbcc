/*
 * Turns a text into the token ids that the settings in tokenizer.json call for.
 * PieceTokenizer::parse checks the JSON section by section and fills the tables that the const
 * methods later read without checking them again. token_ids then runs the path of a text:
 * normalized folds it, spaces become word marks, append_word_pieces splits each word, and the
 * special ids go around the result. A piece's id is its index in the vocabulary, so scores_ and
 * piece_ids_ must be filled from the same walk over the list.
 */
#include "core/semantic/piece_tokenizer.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/json/strict_parse.hpp"
#include "core/semantic/model_file.hpp"
#include "core/text/unicode.hpp"

namespace vrk::semantic {
namespace {

// Only names the file in failures; parse gets the text itself from its caller.
const std::filesystem::path kTokenizerFile = "tokenizer.json";

CoreError damaged(const std::string& cause) {
    return damaged_model_file(kTokenizerFile, cause);
}

// A character no piece covers costs this much below the cheapest piece, so
// the search takes it only where nothing else fits.
constexpr double kUnknownPenalty = 10.0;

// The "type" of a section, or the whole section as text when it has none.
std::string type_of(const json::Value& section) {
    // The result is both compared with expected names and shown in messages. The dump of an object
    // begins with a brace, so a section without a "type" matches none of those names and is
    // reported in full.
    auto type = section.find("type");
    if (type != section.end() && type->is_string()) return type->get<std::string>();
    return section.dump();
}

// ICU owns the returned instance, so it must not be deleted. Null means that ICU could not load
// its data; parse tests for this once, which lets normalized use the pointer unchecked.
const icu::Normalizer2* nfkc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

// Accepts 0 to 2147483647 written as a JSON integer. A negative number, 2147483648, 3.0 or a
// string gives nullopt, and the caller words the failure.
std::optional<std::int32_t> as_id(const json::Value& v) {
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0 ||
        v.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v.get<std::int64_t>());
}

}  // namespace

// Every failure returns at once and drops the half-filled tokenizer. The vocabulary has to be read
// before the template at the end, because a special token without listed ids is looked up in
// piece_ids_.
Result<PieceTokenizer> PieceTokenizer::parse(std::string_view text) {
    auto parsed = json::parse_strict(text);
    if (!parsed.ok()) return damaged("не JSON: " + parsed.error().detail());
    const json::Value& root = *parsed;
    if (!root.is_object()) return damaged("не объект JSON");
    PieceTokenizer tokenizer;

    // The vocabulary and its scores.
    auto model = root.find("model");
    if (model == root.end() || !model->is_object()) return damaged("нет раздела model");
    if (type_of(*model) != "Unigram") return damaged("модель " + type_of(*model) + ", а нужна Unigram");
    auto vocab = model->find("vocab");
    if (vocab == model->end() || !vocab->is_array() || vocab->empty()) return damaged("нет словаря model.vocab");
    // Indices are narrowed to int32 ids below, and largest_id narrows the size as well.
    if (vocab->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return damaged("словарь слишком велик");
    tokenizer.scores_.reserve(vocab->size());
    tokenizer.piece_ids_.reserve(vocab->size());
    double lowest = 0;
    for (std::size_t id = 0; id < vocab->size(); ++id) {
        const json::Value& entry = (*vocab)[id];
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_number() ||
            !std::isfinite(entry[1].get<double>()))
            return damaged("элемент словаря " + std::to_string(id) + " не пара [строка, число]");
        const std::string& piece = entry[0].get_ref<const std::string&>();
        const double score = entry[1].get<double>();
        // Pushed for every entry, even an empty or repeated piece that piece_ids_ leaves out;
        // skipping one would shift the scores of all later ids.
        tokenizer.scores_.push_back(score);
        // The first score replaces the initial 0, which would otherwise stay the minimum if every
        // score were positive.
        lowest = id == 0 ? score : std::min(lowest, score);
        // A piece listed twice keeps its first id; the later one is never chosen.
        if (!piece.empty() && tokenizer.piece_ids_.emplace(piece, static_cast<std::int32_t>(id)).second)
            tokenizer.longest_piece_chars_ = std::max(tokenizer.longest_piece_chars_, text::char_count(piece));
    }
    // With scores -2 and -5 the lowest is -5, and an unknown character costs -15.
    tokenizer.unknown_score_ = lowest - kUnknownPenalty;
    auto unk = model->find("unk_id");
    std::optional<std::int32_t> unknown = unk == model->end() ? std::nullopt : as_id(*unk);
    // A missing, null or out-of-range unk_id fails here. The check also keeps unknown_id_ below
    // the vocabulary size, so largest_id need not look at it.
    if (!unknown || static_cast<std::size_t>(*unknown) >= vocab->size())
        return damaged("нет номера неизвестного куска (model.unk_id)");
    tokenizer.unknown_id_ = *unknown;
    if (auto fallback = model->find("byte_fallback");
        fallback != model->end() && fallback->is_boolean() && fallback->get<bool>())
        return damaged("разбор неизвестных символов на байты (byte_fallback) не поддерживается");

    // The folding of the text.
    auto normalizer = root.find("normalizer");
    if (normalizer != root.end() && !normalizer->is_null()) {
        // A lone step and a Sequence are brought to the same list. The pointers lead into
        // `parsed`, which outlives the loop. A Sequence nested inside another is not unfolded and
        // ends as unsupported.
        std::vector<const json::Value*> steps = {&*normalizer};
        if (normalizer->is_object() && type_of(*normalizer) == "Sequence") {
            auto list = normalizer->find("normalizers");
            if (list == normalizer->end() || !list->is_array()) return damaged("нормализатор Sequence без списка");
            steps.clear();
            for (const auto& step : *list) steps.push_back(&step);
        }
        for (const json::Value* step : steps) {
            // A step that is a bare JSON string is dumped with its quotes, so it cannot pass for a
            // supported type.
            const std::string type = step->is_object() ? type_of(*step) : step->dump();
            if (type == "NFKC") {
                tokenizer.folds_.push_back(Fold::Nfkc);
            } else if (type == "Precompiled") {
                tokenizer.folds_.push_back(Fold::CharsMap);
            } else if (type == "Replace" && step->value("pattern", json::Value()) == json::Value{{"Regex", " {2,}"}} &&
                       step->value("content", json::Value()) == " ") {
                // Just this pattern and content are matched, since normalized has a hand-written
                // loop for them and runs no regular expressions.
                tokenizer.folds_.push_back(Fold::CollapseSpaces);
            } else {
                return damaged("нормализатор " + (type == "Replace" ? step->dump() : type) + " не поддерживается");
            }
        }
        // normalized dereferences nfkc() without a test, so missing data must fail the read here.
        // Without a normalizer folds_ stays empty and ICU is not needed.
        if (!nfkc()) return damaged("нет данных Юникода для нормализации NFKC");
    }

    // Words and their mark.
    auto pre = root.find("pre_tokenizer");
    if (pre == root.end() || !pre->is_object() || type_of(*pre) != "Metaspace")
        return damaged("разбиение на слова " + (pre == root.end() ? std::string("не задано") : type_of(*pre)) +
                       ", а нужно Metaspace");
    // The length is counted in characters, not bytes: the default mark "▁" is one character of
    // three bytes.
    if (auto mark = pre->find("replacement"); mark != pre->end()) {
        if (!mark->is_string() || text::char_count(mark->get<std::string>()) != 1)
            return damaged("знак начала слова (replacement) не один символ");
        tokenizer.word_mark_ = mark->get<std::string>();
    }
    // prepend_scheme takes precedence; add_prefix_space counts only when the scheme is absent or
    // null. With neither, the first word is marked.
    if (auto scheme = pre->find("prepend_scheme"); scheme != pre->end() && !scheme->is_null()) {
        // One text is one section, so "first" marks it as "always" does.
        const std::string name = scheme->is_string() ? scheme->get<std::string>() : scheme->dump();
        if (name != "always" && name != "first" && name != "never")
            return damaged("prepend_scheme " + name + " не поддерживается");
        tokenizer.mark_first_word_ = name != "never";
    } else if (auto prefix = pre->find("add_prefix_space"); prefix != pre->end() && prefix->is_boolean()) {
        tokenizer.mark_first_word_ = prefix->get<bool>();
    }
    if (auto split = pre->find("split"); split != pre->end() && split->is_boolean())
        tokenizer.split_words_ = split->get<bool>();

    // The special tokens around the text.
    auto post = root.find("post_processor");
    if (post == root.end() || !post->is_object() || type_of(*post) != "TemplateProcessing")
        return damaged("обрамление " + (post == root.end() ? std::string("не задано") : type_of(*post)) +
                       ", а нужно TemplateProcessing");
    auto single = post->find("single");
    if (single == post->end() || !single->is_array()) return damaged("нет шаблона post_processor.single");
    // When the section is absent this is an empty object, and every special token is then sought
    // in the vocabulary.
    const json::Value specials = post->value("special_tokens", json::Value::object());
    bool seen_text = false;
    // The text item $A divides the template: ids met before it go to opening_ids_, ids after it to
    // closing_ids_, in template order.
    for (const auto& item : *single) {
        const bool is_text = item.is_object() && item.contains("Sequence");
        const json::Value* body = !item.is_object()               ? nullptr
                                  : is_text                       ? &item["Sequence"]
                                  : item.contains("SpecialToken") ? &item["SpecialToken"]
                                                                  : nullptr;
        if (!body || !body->is_object() || !body->contains("id") || !(*body)["id"].is_string())
            return damaged("элемент шаблона " + item.dump() + " не поддерживается");
        // The encoder adds the embedding of segment type 0 to every token, so another type could
        // not be honoured. A missing type_id counts as 0.
        if (body->value("type_id", json::Value(0)) != json::Value(0))
            return damaged("элемент шаблона " + item.dump() + ": нужен type_id 0");
        const std::string name = (*body)["id"].get<std::string>();
        if (is_text) {
            if (name != "A" || seen_text) return damaged("шаблон должен держать текст $A ровно один раз");
            seen_text = true;
            continue;
        }
        // One special token may stand for several ids, and special_count counts ids, not template
        // items.
        std::vector<std::int32_t> ids;
        if (specials.is_object() && specials.contains(name) && specials[name].contains("ids")) {
            for (const auto& id : specials[name]["ids"]) {
                auto value = as_id(id);
                if (!value) return damaged("номер особого знака " + name + " не число");
                ids.push_back(*value);
            }
        } else if (auto it = tokenizer.piece_ids_.find(name); it != tokenizer.piece_ids_.end()) {
            ids.push_back(it->second);
        } else {
            return damaged("нет номера особого знака " + name);
        }
        auto& side = seen_text ? tokenizer.closing_ids_ : tokenizer.opening_ids_;
        side.insert(side.end(), ids.begin(), ids.end());
    }
    // The loop refuses a second $A; this refuses a template with none.
    if (!seen_text) return damaged("шаблон должен держать текст $A ровно один раз");
    return tokenizer;
}

// Ids listed under special_tokens are not checked against the vocabulary and may lie beyond it:
// with 5 pieces and a closing id of 9 the answer is 9, not 4.
std::int32_t PieceTokenizer::largest_id() const {
    std::int32_t largest = static_cast<std::int32_t>(scores_.size()) - 1;
    for (auto id : opening_ids_) largest = std::max(largest, id);
    for (auto id : closing_ids_) largest = std::max(largest, id);
    return largest;
}

// Steps run in file order, and the order matters: "a\n\nb" becomes "a  b" under CharsMap, and a
// CollapseSpaces after it gives "a b", while one before it would find no spaces to join.
std::string PieceTokenizer::normalized(std::string_view text) const {
    std::string out(text);
    for (Fold fold : folds_) {
        if (fold == Fold::CollapseSpaces) {
            std::string collapsed;
            collapsed.reserve(out.size());
            // Keeps the first space of each run, a leading run included. Going byte by byte is
            // sound because no byte of a multi-byte UTF-8 character equals a space.
            for (char c : out)
                if (c != ' ' || collapsed.empty() || collapsed.back() != ' ') collapsed.push_back(c);
            out = std::move(collapsed);
            continue;
        }
        // Malformed bytes become U+FFFD here, so every later step sees valid UTF-8.
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString folded = nfkc()->normalize(
            icu::UnicodeString::fromUTF8(icu::StringPiece(out.data(), static_cast<int32_t>(out.size()))), status);
        if (U_FAILURE(status)) continue;
        // toUTF8String appends, so the old text must go first; `folded` holds its own copy.
        out.clear();
        folded.toUTF8String(out);
        if (fold == Fold::CharsMap) {
            // The shipped character map stands for NFKC and more: it also turns
            // tabs, line breaks and every other white space into a plain space
            // and drops control characters, which NFKC leaves alone; without
            // that, every line break of a letter would become an unknown piece.
            std::string mapped;
            mapped.reserve(out.size());
            for (std::int32_t i = 0; i < static_cast<std::int32_t>(out.size());) {
                const std::int32_t start = i;
                UChar32 c;
                // Moves i past the whole character, which is why the loop header has no increment;
                // start to i are its bytes.
                U8_NEXT(out.data(), i, static_cast<std::int32_t>(out.size()), c);
                // White space must be tested before control characters, because tabs and line
                // breaks are both. "a\tb" becomes "a b", while "a\x01b" becomes "ab"; the other
                // order would glue words together.
                if (u_isUWhiteSpace(c)) {
                    mapped.push_back(' ');
                } else if (u_charType(c) != U_CONTROL_CHAR) {
                    mapped.append(out, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
                }
            }
            out = std::move(mapped);
        }
    }
    return out;
}

// The pieces of one word whose scores add up to the most, found by dynamic
// programming over its character boundaries: the best way to reach each
// boundary, extended by every piece that starts there. Greedy longest matches
// would miss splits such as "▁ab"+"cd" beating "▁abc"+"d".
void PieceTokenizer::append_word_pieces(std::string_view word, std::vector<std::int32_t>& ids) const {
    // Continuation bytes (10xxxxxx) start no character. "▁ab" gives 0, 3, 4, 5: three characters
    // in five bytes.
    std::vector<std::size_t> bounds;  // byte offset of every character start, then the end
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((static_cast<unsigned char>(word[i]) & 0xc0) != 0x80) bounds.push_back(i);
    bounds.push_back(word.size());
    const std::size_t chars = bounds.size() - 1;

    constexpr double kUnreached = -std::numeric_limits<double>::infinity();
    // best[i] is the highest total for the first i characters; from[i] and piece[i] record where
    // the last piece of that split begins and its id.
    std::vector<double> best(chars + 1, kUnreached);
    std::vector<std::size_t> from(chars + 1, 0);
    std::vector<std::int32_t> piece(chars + 1, unknown_id_);
    best[0] = 0;
    // With scores ▁ab -4, cd -3, ▁abc -5 and d -4, the word "▁abcd" reaches boundary 3 at -4 and
    // boundary 4 at -5. The end gets -7 through cd, and the -9 through d does not replace it.
    for (std::size_t i = 0; i < chars; ++i) {
        if (best[i] == kUnreached) continue;
        bool single_char_piece = false;
        // No piece is longer than longest_piece_chars_, so longer lookups could not succeed; the
        // second bound keeps bounds[i + n] inside the array.
        const std::size_t longest = std::min(longest_piece_chars_, chars - i);
        for (std::size_t n = 1; n <= longest; ++n) {
            // PieceHash and std::equal_to<> are transparent, so the lookup takes the view without
            // building a string.
            auto it = piece_ids_.find(word.substr(bounds[i], bounds[i + n] - bounds[i]));
            if (it == piece_ids_.end()) continue;
            single_char_piece |= n == 1;
            const double score = best[i] + scores_[static_cast<std::size_t>(it->second)];
            // On a tie the split found first stays, which is the one whose last piece is longer.
            if (score > best[i + n]) {
                best[i + n] = score;
                from[i + n] = i;
                piece[i + n] = it->second;
            }
        }
        // The unknown step covers one character and is offered only where no one-character piece
        // matches, so the next boundary can still be reached. A longer piece may yet win: if "ab"
        // scores -3 and "a" is no piece, going through unknown "a" loses.
        if (!single_char_piece && best[i] + unknown_score_ > best[i + 1]) {
            best[i + 1] = best[i] + unknown_score_;
            from[i + 1] = i;
            piece[i + 1] = unknown_id_;
        }
    }

    std::vector<std::int32_t> reversed;
    // Walks back from the end of the word, so the ids come out last first and are inserted in
    // reverse. Unknowns are merged within this word only; those of two separate words remain two
    // tokens.
    for (std::size_t at = chars; at > 0; at = from[at]) {
        // Neighbouring unknown characters make one unknown token.
        if (piece[at] == unknown_id_ && !reversed.empty() && reversed.back() == unknown_id_) continue;
        reversed.push_back(piece[at]);
    }
    ids.insert(ids.end(), reversed.rbegin(), reversed.rend());
}

std::vector<std::int32_t> PieceTokenizer::token_ids(std::string_view text, std::size_t max_tokens) const {
    // The comparison comes first because an unsigned subtraction would wrap to a huge room. With
    // max_tokens 8 and two special ids, 6 remain for the text.
    const std::size_t room = max_tokens > special_count() ? max_tokens - special_count() : 0;

    // "hello world" becomes "▁hello▁world" when the first word is marked, and an empty text
    // becomes a lone mark.
    std::string marked;
    for (char c : normalized(text)) {
        if (c == ' ')
            marked += word_mark_;
        else
            marked.push_back(c);
    }
    // A text that already begins with a space has its mark.
    if (mark_first_word_ && !marked.starts_with(word_mark_)) marked.insert(0, word_mark_);

    std::vector<std::int32_t> ids = opening_ids_;
    std::vector<std::int32_t> pieces;
    // A view into `marked`, which must not change from here on.
    std::string_view rest = marked;
    // Words past the room would be cut anyway; stopping early bounds the work
    // on a long letter.
    while (!rest.empty() && pieces.size() < room) {
        std::size_t end = rest.size();
        if (split_words_) {
            // The search skips the word's own mark; otherwise it would find that mark at 0, cut an
            // empty word and loop forever. In "▁hello▁world" it starts at byte 3 and stops at 8.
            end = rest.find(word_mark_, rest.starts_with(word_mark_) ? word_mark_.size() : 0);
            if (end == std::string_view::npos) end = rest.size();
        }
        append_word_pieces(rest.substr(0, end), pieces);
        rest.remove_prefix(end);
    }
    // The last word may overshoot: with room 6, five pieces and then a word of three make 8, cut
    // to 6. Cutting before the closing ids are added keeps those whole.
    if (pieces.size() > room) pieces.resize(room);
    ids.insert(ids.end(), pieces.begin(), pieces.end());
    ids.insert(ids.end(), closing_ids_.begin(), closing_ids_.end());
    return ids;
}

}  // namespace vrk::semantic
