// The parser is lenient where servers are known to stray (bare line feeds,
// lower-case keywords, codes it cannot read) and strict where a wrong guess
// would misread the stream (literal lengths, unterminated strings and lists).
#include "core/mail/imap/response_parser.hpp"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace vrk::mail::imap {
namespace {

constexpr std::size_t kTraceLimit = 2000;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_case(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

// When the line [begin, end) ends with a literal's announcement "{n}", "{n+}"
// or "~{n}", its length.
std::optional<std::size_t> announced_literal(std::string_view line) {
    if (line.empty() || line.back() != '}') return std::nullopt;
    const std::size_t open = line.rfind('{');
    if (open == std::string_view::npos) return std::nullopt;
    // For a line ending in "{42+}" this is "42+", and dropping the plus leaves 42.
    std::string_view digits = line.substr(open + 1, line.size() - open - 2);
    if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);
    if (digits.empty() || digits.size() > 12) return std::nullopt;
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return size;
}

// A cursor over the bytes of one response. It keeps a view of the bytes and a reference to the
// limits, so both must outlive it, and word() and rest_of_line() return views into the same bytes.
// Each reading method leaves pos_ just past what it took; the value count and the depth are shared
// by all nested calls.
class Reader {
public:
    Reader(std::string_view bytes, const ParserLimits& limits) : s_(bytes), limits_(limits) {}

    bool at_line_end() const { return pos_ >= s_.size() || s_[pos_] == '\r' || s_[pos_] == '\n'; }
    bool peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
    void skip_spaces() {
        while (peek(' ')) ++pos_;
    }

    // The characters up to the next space or line end.
    std::string_view word() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] != ' ' && s_[pos_] != '\r' && s_[pos_] != '\n') ++pos_;
        return s_.substr(start, pos_ - start);
    }

    // The rest of the current line, without its end.
    std::string_view rest_of_line() {
        const std::size_t start = pos_;
        while (!at_line_end()) ++pos_;
        return s_.substr(start, pos_ - start);
    }

    // Values up to the line's end, or up to ']' inside a response code.
    Outcome<std::vector<Value>> values(bool in_code) {
        std::vector<Value> out;
        for (;;) {
            skip_spaces();
            // A code that lacks its ']' ends at the line end without a failure, so the caller has
            // to check which of the two stopped the loop.
            if (at_line_end() || (in_code && peek(']'))) return out;
            auto value = this->value(in_code);
            if (!value) return std::move(value).failure();
            out.push_back(std::move(*value));
        }
    }

    // Offsets of the literals' bytes, in ascending order, as trace_of needs them.
    const std::vector<std::pair<std::size_t, std::size_t>>& literal_spans() const { return literal_spans_; }
    std::size_t position() const { return pos_; }
    // Does no bounds check: callers first make sure that the characters skipped are there.
    void advance(std::size_t n) { pos_ += n; }

private:
    Outcome<Value> value(bool in_code) {
        // Lists count as well as their members, all against one budget: "(a b)" uses up three
        // values.
        if (values_ == limits_.max_values) return Failure::parse("too many values");
        ++values_;
        if (peek('(')) return list(in_code);
        if (peek('"')) return quoted();
        // "~{" announces a binary literal; a '~' before anything else begins an atom.
        if (peek('{') || (peek('~') && pos_ + 1 < s_.size() && s_[pos_ + 1] == '{')) return literal();
        if (peek(')')) return Failure::parse("unexpected ')'");
        return atom(in_code);
    }

    // value() and list() call each other once per level, so the depth is bounded
    // before the stack is.
    Outcome<Value> list(bool in_code) {
        // depth_ counts the lists open now, not those seen, so siblings do not add up: with a
        // limit of 2, "((a)(b))" passes and "(((a)))" fails.
        if (depth_ == limits_.max_depth) return Failure::parse("lists nested too deep");
        ++depth_;
        auto items = list_items(in_code);
        --depth_;
        return items;
    }

    Outcome<Value> list_items(bool in_code) {
        ++pos_;
        std::vector<Value> items;
        for (;;) {
            skip_spaces();
            if (peek(')')) {
                ++pos_;
                return Value::list(std::move(items));
            }
            // A literal inside a list consumes its own line end, so a line end here is the list's.
            if (at_line_end()) return Failure::parse("unterminated list");
            auto item = value(in_code);
            if (!item) return std::move(item).failure();
            items.push_back(std::move(*item));
        }
    }

    Outcome<Value> quoted() {
        ++pos_;
        std::string text;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '"') return Value::string(std::move(text));
            if (c == '\r' || c == '\n') break;
            // A backslash makes the next character plain text, so "a\"b" between quotes yields
            // a"b. Before a line end it is kept as itself, and the line end then fails the string
            // on the next turn.
            if (c == '\\' && pos_ < s_.size() && s_[pos_] != '\r' && s_[pos_] != '\n') {
                text.push_back(s_[pos_++]);
                continue;
            }
            text.push_back(c);
        }
        return Failure::parse("unterminated quoted string");
    }

    Outcome<Value> literal() {
        if (peek('~')) ++pos_;
        // Traced on "{5}", CR, LF, "hello" from offset 0: the brace closes at 2, the digits are
        // "5", the bytes start at 5, the span is 5 to 10 and the cursor ends at 10.
        const std::size_t close = s_.find('}', pos_);
        if (close == std::string_view::npos) return Failure::parse("bad literal");
        std::string_view digits = s_.substr(pos_ + 1, close - pos_ - 1);
        if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);
        std::size_t size = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
            return Failure::parse("bad literal length");
        pos_ = close + 1;
        if (peek('\r')) ++pos_;
        if (!peek('\n')) return Failure::parse("literal announcement not at line end");
        ++pos_;
        // Compared by subtraction because pos_ + size could wrap around for a huge announced size;
        // pos_ is at most the length here.
        if (s_.size() - pos_ < size) return Failure::parse("literal shorter than announced");
        literal_spans_.emplace_back(pos_, pos_ + size);
        Value value = Value::string(std::string(s_.substr(pos_, size)));
        pos_ += size;
        return value;
    }

    // An atom; a '[' inside it opens a section that runs to its ']' and may hold
    // spaces and parentheses (BODY[HEADER.FIELDS (FROM)]<0.100>).
    Outcome<Value> atom(bool in_code) {
        const std::size_t start = pos_;
        int depth = 0;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '\r' || c == '\n') break;
            // Delimiters end the atom only outside brackets, which is why the "<0.100>" after a
            // closed section still belongs to the same atom.
            if (depth == 0 && (c == ' ' || c == '(' || c == ')' || c == '"' || c == '{')) break;
            if (c == '[') ++depth;
            if (c == ']') {
                // Inside a response code a ']' that nothing opened closes the code: "7]" gives the
                // atom 7 and leaves the bracket for values() to see. In data such a bracket stays
                // part of the atom.
                if (depth == 0 && in_code) break;
                if (depth > 0) --depth;
            }
            ++pos_;
        }
        // Reached by a ']' within a list of a response code. Both callers have ruled out the line
        // end, so s_[pos_] exists; returning an empty atom instead would leave the cursor standing
        // still.
        if (pos_ == start) return Failure::parse(std::string("unexpected character '") + s_[pos_] + "'");
        std::string text(s_.substr(start, pos_ - start));
        // Only the bare word in any letter case is NIL; a quoted "NIL" went through quoted() and
        // remains a string.
        if (upper_case(text) == "NIL") return Value::nil();
        return Value::atom(std::move(text));
    }

    std::string_view s_;
    const ParserLimits& limits_;
    std::size_t pos_ = 0;
    std::size_t values_ = 0;
    std::size_t depth_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> literal_spans_;
};

std::optional<Condition> condition_of(std::string_view word) {
    const std::string w = upper_case(word);
    if (w == "OK") return Condition::Ok;
    if (w == "NO") return Condition::No;
    if (w == "BAD") return Condition::Bad;
    if (w == "PREAUTH") return Condition::Preauth;
    if (w == "BYE") return Condition::Bye;
    return std::nullopt;
}

// resp-text: an optional "[CODE values]" and the human text.
void read_status_text(Reader& reader, Response& response, const ParserLimits& limits) {
    if (reader.peek(' ')) reader.advance(1);
    response.written_text = std::string(reader.rest_of_line());
    if (response.written_text.empty() || response.written_text.front() != '[') {
        response.text = response.written_text;
        return;
    }
    // Parse the code on a copy: a code we cannot read leaves the whole text as text.
    Reader code_reader(response.written_text, limits);
    // code_reader views written_text, so that string must stay unchanged until the last read
    // below. Its positions are also valid indexes into written_text, which the loop relies on.
    code_reader.advance(1);
    std::string code;
    while (!code_reader.at_line_end() && !code_reader.peek(' ') && !code_reader.peek(']')) {
        code.push_back(upper(response.written_text[code_reader.position()]));
        code_reader.advance(1);
    }
    auto values = code_reader.values(true);
    // "[UIDNEXT 5 done" reads 5 and done, then meets the line end instead of ']', so the code
    // stays empty and the whole line becomes the text.
    if (code.empty() || !values || !code_reader.peek(']')) {
        response.text = response.written_text;
        return;
    }
    code_reader.advance(1);
    code_reader.skip_spaces();
    // "[UIDVALIDITY 7] ok" arrives here as code UIDVALIDITY, with 7 as its one value and "ok" as
    // the text.
    response.code = std::move(code);
    response.code_values = std::move(*values);
    response.text = std::string(code_reader.rest_of_line());
}

// The spans must be ascending offsets into these very bytes. Line feeds turn into spaces, so the
// trace is one line: "{5}", CR, LF, "hello)" comes out as "{5} <5 байт>)".
std::string trace_of(std::string_view bytes, const std::vector<std::pair<std::size_t, std::size_t>>& literals) {
    std::string trace;
    std::size_t at = 0;
    auto append_text = [&](std::string_view part) {
        for (char c : part) {
            if (c == '\r') continue;
            trace.push_back(c == '\n' ? ' ' : c);
        }
    };
    for (const auto& [begin, end] : literals) {
        append_text(bytes.substr(at, begin - at));
        trace += "<" + std::to_string(end - begin) + " байт>";
        at = end;
    }
    append_text(bytes.substr(at));
    while (!trace.empty() && trace.back() == ' ') trace.pop_back();
    if (trace.size() > kTraceLimit) {
        // The limit is in bytes, with the ellipsis on top. A two-byte character at offsets 1999
        // and 2000 would be split, so the cut moves back to 1999 and drops it whole.
        std::size_t cut = kTraceLimit;
        while (cut > 0 && (static_cast<unsigned char>(trace[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
        trace.resize(cut);
        trace += "…";
    }
    return trace;
}

}  // namespace

// Expects one response with its literals and line ends, as ResponseParser::next() cuts it. The
// first character picks the form: '+' a continuation, '*' untagged, anything else a tag.
Outcome<Response> parse_response(std::string_view bytes, const ParserLimits& limits) {
    Reader reader(bytes, limits);
    Response response;
    if (reader.peek('+')) {
        response.kind = ResponseKind::Continuation;
        reader.advance(1);
        if (reader.peek(' ')) reader.advance(1);
        response.text = std::string(reader.rest_of_line());
    } else if (reader.peek('*')) {
        response.kind = ResponseKind::Untagged;
        reader.advance(1);
        if (!reader.peek(' ')) return Failure::parse("expected a space after '*'");
        reader.skip_spaces();
        // word() moves the cursor past the first word; data needs that word as its first value, so
        // its start is kept for the second reader.
        const std::size_t start = reader.position();
        const std::string_view first = reader.word();
        if (auto condition = condition_of(first)) {
            response.condition = *condition;
            read_status_text(reader, response, limits);
        } else {
            // Data: "CAPABILITY …", "3 EXISTS", "5 FETCH (…)" and the like; read from the start again.
            Reader data_reader(bytes, limits);
            data_reader.advance(start);
            auto values = data_reader.values(false);
            if (!values) return std::move(values).failure();
            response.data = std::move(*values);
            response.trace = trace_of(bytes, data_reader.literal_spans());
            return response;
        }
    } else {
        response.kind = ResponseKind::Tagged;
        response.tag = std::string(reader.word());
        if (response.tag.empty()) return Failure::parse("empty tag");
        reader.skip_spaces();
        auto condition = condition_of(reader.word());
        // PREAUTH and BYE exist only as untagged greetings or notices, so behind a tag they are
        // refused like an unknown word.
        if (!condition || *condition == Condition::Preauth || *condition == Condition::Bye)
            return Failure::parse("tagged response without OK, NO or BAD");
        response.condition = *condition;
        read_status_text(reader, response, limits);
    }
    response.trace = trace_of(bytes, {});
    return response;
}

// Hands out one response per call, or an empty optional when more bytes are needed; the state then
// lets the next call resume. The response being read starts at offset 0 of buffer_, scanned_ is
// where its current line begins, searched_ how far a line feed has been looked for, and
// literal_end_ where an awaited literal ends. With "* 1 FETCH (BODY[] {5}", CR, LF, "hel" held, 26
// bytes, literal_end_ becomes 28 and the call returns empty.
Outcome<std::optional<Response>> ResponseParser::next() {
    if (literal_end_) {
        if (buffer_.size() < *literal_end_) return std::optional<Response>{};
        // Scanning resumes behind the literal, so line feeds among its bytes are never taken for
        // the end of a line.
        scanned_ = *literal_end_;
        searched_ = scanned_;
        literal_end_.reset();
    }
    for (;;) {
        // A long line arrives in many reads; each looks for the line end only in what is new.
        const std::size_t newline = buffer_.find('\n', std::max(scanned_, searched_));
        if (newline == std::string::npos) {
            searched_ = buffer_.size();
            // Checked without a line feed too, or a line that never ends would grow the buffer
            // without bound.
            if (buffer_.size() - scanned_ > limits_.max_line) return Failure::parse("line too long");
            // Everything held is the response being read: the one before it was handed out whole.
            if (buffer_.size() > limits_.max_response) return Failure::parse("response too long");
            return std::optional<Response>{};
        }
        if (newline - scanned_ > limits_.max_line) return Failure::parse("line too long");
        if (newline + 1 > limits_.max_response) return Failure::parse("response too long");
        std::size_t line_end = newline;
        // The comparison with scanned_ matters after a literal whose last byte is a carriage
        // return: with a bare line feed next, that byte is the literal's and not part of this
        // line's end.
        if (line_end > scanned_ && buffer_[line_end - 1] == '\r') --line_end;
        const auto literal = announced_literal(std::string_view(buffer_).substr(scanned_, line_end - scanned_));
        if (literal) {
            // Judged by the announcement alone, so an oversized literal fails before its bytes are
            // waited for.
            if (*literal > limits_.max_literal) return Failure::parse("literal too long");
            const std::size_t end = newline + 1 + *literal;
            if (end > limits_.max_response) return Failure::parse("response too long");
            if (buffer_.size() < end) {
                literal_end_ = end;
                return std::optional<Response>{};
            }
            // The response goes on after a literal, if only with the ")" of its list; it is
            // complete at the first line that announces none.
            scanned_ = end;
            searched_ = end;
            continue;
        }
        const std::size_t complete = newline + 1;
        auto response = parse_response(std::string_view(buffer_).substr(0, complete), limits_);
        // The parsed response owns copies of its texts, so the bytes can go. They go before the
        // failure check: after a response that cannot be parsed, the next call starts at the one
        // behind it, while the limit failures above leave the buffer as it is.
        buffer_.erase(0, complete);
        scanned_ = 0;
        searched_ = 0;
        if (!response) return std::move(response).failure();
        return std::optional<Response>(std::move(*response));
    }
}

}  // namespace vrk::mail::imap
