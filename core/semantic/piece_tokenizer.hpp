// Cutting a text into the model's token ids as its tokenizer.json describes:
// Unicode folding, words that begin with the "▁" mark, each split into the
// vocabulary pieces of the highest total score, the special tokens around them.
// Adding the role word before the text is the caller's business.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::semantic {

class PieceTokenizer {
public:
    // Reads the text of tokenizer.json. A setting that would change the ids and
    // that this tokenizer does not apply fails the read rather than being
    // passed over; decoding, padding and truncation settings are ignored.
    static Result<PieceTokenizer> parse(std::string_view text);

    // The ids of the text between the special tokens, the text's own ids cut so
    // that there are at most `max_tokens` in all (the closing tokens kept).
    std::vector<std::int32_t> token_ids(std::string_view text, std::size_t max_tokens) const;

    // The largest id token_ids can give, to be checked against the model's vocabulary.
    std::int32_t largest_id() const;

    // How many special tokens surround every text.
    std::size_t special_count() const { return opening_ids_.size() + closing_ids_.size(); }

private:
    struct PieceHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // The text steps that come before the pieces, in the order the file lists them.
    enum class Fold { Nfkc, CharsMap, CollapseSpaces };

    std::string normalized(std::string_view text) const;
    void append_word_pieces(std::string_view word, std::vector<std::int32_t>& ids) const;

    std::unordered_map<std::string, std::int32_t, PieceHash, std::equal_to<>> piece_ids_;
    std::vector<double> scores_;
    std::size_t longest_piece_chars_ = 0;
    std::int32_t unknown_id_ = 0;
    double unknown_score_ = 0;
    std::vector<Fold> folds_;
    std::string word_mark_ = "\u2581";
    bool mark_first_word_ = true;
    bool split_words_ = true;
    std::vector<std::int32_t> opening_ids_;
    std::vector<std::int32_t> closing_ids_;
};

}  // namespace vrk::semantic
