// A compiled regular expression over UTF-8 text: Unicode-aware (\w, \d, \s, \b
// and case folding know every script), built once and then matched from any
// thread. Which patterns exist, and what they mean, belongs to their users.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::text {

// One match: its byte span and the span of each capture group (group 0 is the
// whole match; a group that took no part is empty).
struct PatternMatch {
    struct Span {
        std::size_t start = 0;
        std::size_t end = 0;
    };
    std::vector<std::optional<Span>> groups;

    std::size_t start() const { return groups[0]->start; }
    std::size_t end() const { return groups[0]->end; }
    // The text of group `n` within `subject` (the text that was searched), or
    // nothing when the group took no part in the match.
    std::optional<std::string_view> group(std::string_view subject, std::size_t n) const;
};

class Pattern {
public:
    // Compiles the pattern. A pattern that does not compile is a programming
    // error (they are fixed texts), so it throws std::logic_error.
    explicit Pattern(std::string_view source);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // Whether the text holds a match anywhere. Malformed UTF-8 in the text is
    // never matched, and never an error.
    bool test(std::string_view text) const;
    // The leftmost match with its groups.
    std::optional<PatternMatch> first_match(std::string_view text) const;
    // Every match from left to right, each search starting where the last
    // match ended (one character further after an empty one). Boundaries and
    // look-behinds still see the text before that point.
    std::vector<PatternMatch> all_matches(std::string_view text) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

}  // namespace vrk::text
