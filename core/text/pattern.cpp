// PCRE2 behind Pattern. Compiled for UTF with Unicode properties, so the
// classes and boundaries see Cyrillic as letters, and with invalid-UTF matching
// so a stray byte in a letter is skipped rather than failing the search.
#include "core/text/pattern.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

namespace vrk::text {

struct Pattern::Compiled {
    pcre2_code* code = nullptr;
};

namespace {

struct MatchData {
    explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {
        if (!data) throw std::bad_alloc();
    }
    ~MatchData() { pcre2_match_data_free(data); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    pcre2_match_data* data;
};

int run(const pcre2_code* code, std::string_view text, pcre2_match_data* data, std::size_t from = 0) {
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, data, nullptr);
}

PatternMatch read_match(pcre2_match_data* data) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    const std::uint32_t pairs = pcre2_get_ovector_count(data);
    PatternMatch result;
    result.groups.resize(pairs);
    for (std::uint32_t i = 0; i < pairs; ++i) {
        if (ovector[2 * i] == PCRE2_UNSET) continue;
        result.groups[i] = PatternMatch::Span{ovector[2 * i], ovector[2 * i + 1]};
    }
    return result;
}

}  // namespace

std::optional<std::string_view> PatternMatch::group(std::string_view subject, std::size_t n) const {
    if (n >= groups.size() || !groups[n]) return std::nullopt;
    return subject.substr(groups[n]->start, groups[n]->end - groups[n]->start);
}

Pattern::Pattern(std::string_view source) : compiled_(std::make_unique<Compiled>()) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                    PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (!compiled_->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw std::logic_error("pattern does not compile at " + std::to_string(offset) + ": " +
                               reinterpret_cast<const char*>(message));
    }
    // The JIT only makes matching faster; without it (an unsupported machine)
    // the interpreter gives the same answers.
    pcre2_jit_compile(compiled_->code, PCRE2_JIT_COMPLETE);
}

Pattern::~Pattern() {
    if (compiled_) pcre2_code_free(compiled_->code);
}

bool Pattern::test(std::string_view text) const {
    MatchData match(compiled_->code);
    return run(compiled_->code, text, match.data) >= 0;
}

std::optional<PatternMatch> Pattern::first_match(std::string_view text) const {
    MatchData match(compiled_->code);
    if (run(compiled_->code, text, match.data) < 0) return std::nullopt;
    return read_match(match.data);
}

std::vector<PatternMatch> Pattern::all_matches(std::string_view text) const {
    MatchData match(compiled_->code);
    std::vector<PatternMatch> found;
    std::size_t from = 0;
    while (from <= text.size() && run(compiled_->code, text, match.data, from) >= 0) {
        found.push_back(read_match(match.data));
        from = found.back().end();
        if (found.back().start() == from) {
            // Past one whole UTF-8 character, so the next search starts on a boundary.
            ++from;
            while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
        }
    }
    return found;
}

}  // namespace vrk::text
