// The one notion of a word for names, letter bodies, search requests and meeting
// texts: a maximal run of Unicode letters and digits, its length counted in
// characters. The splitters differ only in which words they keep and what they
// yield for each; none of them reads the store or can fail.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::text {

// A letter or a digit in the Unicode sense (Alphabetic, or a Numeric category).
bool is_word_char(char32_t c);

// Lower-casing with the full mapping, then ё read as е: how names are compared.
std::string fold(std::string_view s);

// What a splitter keeps and yields; one value per splitter below.
enum class WordRule {
    All,            // every word, unchanged
    AtLeast3,       // words of 3+ characters, unchanged
    Prefixes5,      // words of 3+ characters, cut to their first 5 characters
    Folded,         // every word, folded
    NameKey,        // words of 2+ characters, folded
    AddressTokens,  // runs that may also hold "@" and ".", of 2+ characters, unchanged
    FtsPrefix,      // every word as a quoted prefix term of the full-text query syntax
    SearchStems,    // words of 4+ characters that are not stop words, cut to a stem
};

// The words of a text, produced one at a time as the range is walked. The text is
// only viewed: it must outlive the range and its iterators.
class Words {
public:
    class iterator {
    public:
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using iterator_concept = std::input_iterator_tag;

        iterator() = default;
        const std::string& operator*() const { return word_; }
        const std::string* operator->() const { return &word_; }
        iterator& operator++() {
            advance();
            return *this;
        }
        void operator++(int) { advance(); }
        bool operator==(std::default_sentinel_t) const { return done_; }

    private:
        friend class Words;
        iterator(std::string_view text, WordRule rule) : text_(text), rule_(rule) { advance(); }
        void advance();

        std::string_view text_;
        std::size_t at_ = 0;
        WordRule rule_ = WordRule::All;
        std::string word_;
        bool done_ = false;
    };

    Words(std::string_view text, WordRule rule) : text_(text), rule_(rule) {}
    iterator begin() const { return iterator(text_, rule_); }
    std::default_sentinel_t end() const { return {}; }
    std::vector<std::string> collect() const;

private:
    std::string_view text_;
    WordRule rule_;
};

// The person-name normaliser's words: every word as written.
inline Words split_words_all(std::string_view text) { return {text, WordRule::All}; }
// Words of at least 3 characters as written (meeting participants).
inline Words split_words_min3(std::string_view text) { return {text, WordRule::AtLeast3}; }
// The first 5 characters of each word of at least 3 (contact and person matching).
inline Words word_prefixes5(std::string_view text) { return {text, WordRule::Prefixes5}; }
// Every word, folded (the protocol digest).
inline Words split_words_folded(std::string_view text) { return {text, WordRule::Folded}; }
// Words of at least 2 characters, folded (the order-independent key of a name).
inline Words name_key_words(std::string_view text) { return {text, WordRule::NameKey}; }
// Tokens of at least 2 characters in which "@" and "." do not separate, so an
// address stays whole (the person name index).
inline Words split_address_tokens(std::string_view text) { return {text, WordRule::AddressTokens}; }
// Every word as "word"*, a prefix term of the full-text query syntax; the quotes
// never need escaping since a word holds only letters and digits.
inline Words fts_prefix_terms(std::string_view text) { return {text, WordRule::FtsPrefix}; }
// Stems of the words of at least 4 characters that are not stop words: the first
// max(4, L − 3) characters of a word of L. Stop words are compared as written.
inline Words search_stems(std::string_view text) { return {text, WordRule::SearchStems}; }

// A meeting participant found in a text, with its position in the list given.
struct NamedParticipant {
    std::size_t position = 0;
    std::string text;
};

// The first participant the query words speak of. `query_words` are the folded
// words of the text examined, as split_words_min3 gives them. A participant
// matches with two common words, or with one when either the query or the
// participant's name has only one word.
std::optional<NamedParticipant> find_named_participant(const std::vector<std::string>& participants,
                                                       const std::vector<std::string>& query_words);

}  // namespace vrk::text
