// Strings with quotes, backslashes or 8-bit bytes go as literals rather than
// escaped quoted strings: servers disagree on escapes inside quotes, and a
// literal carries any byte except the line end and NUL the same way everywhere.
#include "core/mail/imap/command.hpp"

#include <array>
#include <chrono>

namespace vrk::mail::imap {
namespace {

// In bytes and inclusive: under SmallNonSynchronising a literal of 4096 goes at once, one of 4097
// waits.
constexpr std::size_t kSmallLiteral = 4096;

// Empty text passes and is sent as a pair of quotes. Tab and DEL fail along with the 8-bit bytes,
// so such text becomes a literal.
bool fits_quoted(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || c == '"' || c == '\\') return false;
    }
    return true;
}

std::string printable(char c) {
    switch (c) {
        case '\r': return "\\r";
        case '\n': return "\\n";
        case '\0': return "\\0";
        default: return std::string(1, c);
    }
}

}  // namespace

Command& Command::atom(std::string text) {
    arguments_.push_back({Argument::Form::Atom, false, std::move(text)});
    return *this;
}

Command& Command::string(std::string text) {
    arguments_.push_back({Argument::Form::String, false, std::move(text)});
    return *this;
}

// Has the same form as string(), so the bytes sent are identical; the flag changes only what
// lay_out writes to the trace.
Command& Command::secret(std::string text) {
    arguments_.push_back({Argument::Form::String, true, std::move(text)});
    return *this;
}

Command& Command::secret_atom(std::string text) {
    arguments_.push_back({Argument::Form::Atom, true, std::move(text)});
    return *this;
}

Command& Command::literal(std::string bytes) {
    arguments_.push_back({Argument::Form::Literal, false, std::move(bytes)});
    return *this;
}

Outcome<void> check_sendable(std::string_view text) {
    for (const char c : text)
        if (c == '\r' || c == '\n' || c == '\0')
            return Failure::validate("invalid character in input: '" + printable(c) + "'");
    return {};
}

// Builds the bytes and their trace side by side. A new chunk starts only after the header of a
// literal that must wait, so a command without one is a single chunk. A failure returns no chunks
// at all, which lets Client::run report it before anything is written.
Outcome<std::vector<WireChunk>> lay_out(const Command& command, std::string_view tag, LiteralMode mode) {
    std::vector<WireChunk> chunks(1);
    auto append = [&](std::string_view bytes, std::string_view trace) {
        chunks.back().bytes += bytes;
        chunks.back().trace += trace;
    };
    // The name is copied without quoting, so a line end inside it would split the command in two.
    if (auto checked = check_sendable(command.name()); !checked) return std::move(checked).failure();
    append(tag, tag);
    append(" ", " ");
    append(command.name(), command.name());
    for (const auto& argument : command.arguments()) {
        const bool literal_only = argument.form == Command::Argument::Form::Literal;
        if (literal_only) {
            // Line ends are allowed here because the announced size, not a line end, tells the
            // server where the literal stops.
            if (argument.text.find('\0') != std::string::npos)
                return Failure::validate("invalid character in input: '\\0'");
        } else if (auto checked = check_sendable(argument.text); !checked) {
            return std::move(checked).failure();
        }
        append(" ", " ");
        if (argument.form == Command::Argument::Form::Atom) {
            append(argument.text, argument.secret ? kHiddenInTrace : std::string_view(argument.text));
            continue;
        }
        if (!literal_only && fits_quoted(argument.text)) {
            const std::string quoted = "\"" + argument.text + "\"";
            append(quoted, argument.secret ? kHiddenInTrace : std::string_view(quoted));
            continue;
        }
        const std::size_t size = argument.text.size();
        // A literal that need not wait stays in the current chunk, with its header marked "+}".
        const bool waits = mode == LiteralMode::Synchronising ||
                           (mode == LiteralMode::SmallNonSynchronising && size > kSmallLiteral);
        // The size counts bytes, not characters: "Zoë" in UTF-8 gives "{4}" when waiting and
        // "{4+}" otherwise.
        const std::string header = "{" + std::to_string(size) + (waits ? "}" : "+}");
        const std::string size_mark = "<" + std::to_string(size) + " байт>";
        append(header + "\r\n", argument.secret ? kHiddenInTrace : std::string_view(header));
        if (waits) {
            // Must be set before the new chunk is added, since back() then refers to that one.
            // With tag a1, LOGIN and "Zoë" as first argument, the first chunk ends after "a1 LOGIN
            // {4}" and its line end, and the four bytes open the second.
            chunks.back().awaits_continuation = true;
            chunks.emplace_back();
        }
        // A secret already got its mark in place of the header, so nothing more is traced, not
        // even its size.
        append(argument.text, argument.secret ? std::string_view() : std::string_view(size_mark));
    }
    append("\r\n", "");
    return chunks;
}

std::string search_date(std::int64_t unix_seconds) {
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::chrono::sys_seconds moment{std::chrono::seconds{unix_seconds}};
    // Floor rounds towards the earlier day also before 1970: -1 gives 31-Dec-1969, where
    // truncation would give 01-Jan-1970.
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(moment)};
    const unsigned d = static_cast<unsigned>(day.day());
    std::string text = d < 10 ? "0" + std::to_string(d) : std::to_string(d);
    text += '-';
    // Months count from 1 and the table from 0. The names are fixed English ones, independent of
    // the locale.
    text += kMonths[static_cast<unsigned>(day.month()) - 1];
    text += '-';
    text += std::to_string(static_cast<int>(day.year()));
    return text;
}

}  // namespace vrk::mail::imap
