/*
 * Turns the manifest's JSON into the one release offered for a platform, and holds the version and
 * time parsing that this needs. The version and date are checked while reading, so a release that
 * comes out of here has a version that can be compared and either a valid time or none. The
 * parsers refuse text they cannot read in full instead of using the part they understood. No state
 * is kept between calls.
 */
#include "app/updater/release_manifest.hpp"

#include <chrono>
#include <map>
#include <vector>

#include "core/json/record_reader.hpp"

namespace vrk::updater {
namespace {

struct PlatformEntry {
    static constexpr std::string_view kDecodingName = "struct PlatformEntry";
    std::string url;
    std::string signature;
    void read(json::RecordReader& r) { r.required("url", url).required("signature", signature); }
};

struct Manifest {
    static constexpr std::string_view kDecodingName = "struct Manifest";
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::map<std::string, PlatformEntry> platforms;
    void read(json::RecordReader& r) {
        r.required("version", version).optional("notes", notes).optional("pub_date", pub_date).required("platforms",
                                                                                                         platforms);
    }
};

// The version's numbers, or nothing when it is not a dotted decimal version.
std::optional<std::vector<std::uint64_t>> version_numbers(std::string_view text) {
    // "0.83.0" gives {0, 83, 0}. Each dot must follow a digit and the text must end in one, so
    // "1..2", "1." and "v1" give nothing.
    std::vector<std::uint64_t> numbers;
    std::uint64_t n = 0;
    bool digits = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // Checked before the multiplication, so a long run of digits is refused well before 64
            // bits could overflow.
            if (n > 1'000'000'000) return std::nullopt;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
            digits = true;
        } else if (c == '.' && digits) {
            numbers.push_back(n);
            n = 0;
            digits = false;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    numbers.push_back(n);
    return numbers;
}

// Reads exactly `count` digits. The view moves on only when all of them are there, while `out` may
// be changed even on failure.
bool read_digits(std::string_view& text, std::size_t count, int& out) {
    if (text.size() < count) return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    text.remove_prefix(count);
    return true;
}

// Consumes `c` only if it comes next and otherwise leaves the text as it was, so callers can try
// alternatives one after another.
bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::string_view this_platform() {
#if defined(__aarch64__)
    return "linux-aarch64";
#else
    // These strings are looked up exactly as keys of the manifest's "platforms" object, so a
    // changed spelling here finds no release.
    return "linux-x86_64";
#endif
}

Result<std::optional<OfferedRelease>> read_manifest(std::string_view text, std::string_view platform) {
    auto parsed = json::parse_strict(text);
    if (!parsed) return std::move(parsed).error();
    Manifest manifest;
    std::string error;
    if (!json::read_value(*parsed, manifest, error)) return CoreError::json(error);
    // Checked before the platform lookup, so an unreadable version is an error even when this
    // platform has no entry.
    if (!version_numbers(manifest.version)) return CoreError::json("версия «" + manifest.version + "» не читается");
    const auto entry = manifest.platforms.find(std::string(platform));
    if (entry == manifest.platforms.end()) return std::optional<OfferedRelease>();
    OfferedRelease release{.version = manifest.version,
                           .notes = manifest.notes.value_or(""),
                           .url = entry->second.url,
                           .signature = entry->second.signature};
    if (manifest.pub_date) {
        release.date = rfc3339_seconds(*manifest.pub_date);
        // A missing date is fine, but one that is present and unreadable fails the whole manifest.
        if (!release.date) return CoreError::json("дата выпуска «" + *manifest.pub_date + "» не читается");
    }
    return std::optional<OfferedRelease>(std::move(release));
}

bool is_later_version(std::string_view offered, std::string_view running) {
    auto a = version_numbers(offered);
    auto b = version_numbers(running);
    if (!a || !b) return false;
    // Padding with zeros makes "0.83" equal to "0.83.0", so neither is later. Vectors compare from
    // the first number on, and 0.100.0 is later than 0.83.0 because 100 > 83, which a comparison
    // of the texts would get wrong.
    const auto size = std::max(a->size(), b->size());
    a->resize(size, 0);
    b->resize(size, 0);
    return *a > *b;
}

std::optional<std::int64_t> rfc3339_seconds(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!read_digits(text, 4, year) || !take(text, '-') || !read_digits(text, 2, month) || !take(text, '-') ||
        !read_digits(text, 2, day))
        return std::nullopt;
    if (!take(text, 'T') && !take(text, 't') && !take(text, ' ')) return std::nullopt;
    if (!read_digits(text, 2, hour) || !take(text, ':') || !read_digits(text, 2, minute) || !take(text, ':') ||
        !read_digits(text, 2, second))
        return std::nullopt;
    if (take(text, '.')) {
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits == 0) return std::nullopt;
        // Fractions are checked for form and then dropped; the result has whole seconds.
        text.remove_prefix(digits);
    }
    int offset = 0;
    if (!take(text, 'Z') && !take(text, 'z')) {
        // The sign has to be noted before take() removes it from the text.
        const bool minus = !text.empty() && text.front() == '-';
        if (!take(text, '+') && !take(text, '-')) return std::nullopt;
        int oh = 0, om = 0;
        if (!read_digits(text, 2, oh) || !take(text, ':') || !read_digits(text, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offset = (minus ? -1 : 1) * (oh * 3600 + om * 60);
    }
    // Text left over after the zone is refused. Second 60 is let through for leap seconds, and
    // 23:59:60 comes out as the next midnight.
    if (!text.empty() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // Without this check sys_days would roll a date such as April 31 over to May 1.
    if (!date.ok()) return std::nullopt;
    const auto days = std::chrono::sys_days(date).time_since_epoch().count();
    // The offset is subtracted because local time runs ahead of UTC by it:
    // 2026-12-20T10:00:00+03:00 is day 20807, plus 36000 seconds, minus 10800, which gives
    // 1797750000. The cast makes the product 64-bit, which dates after early 2038 need.
    return static_cast<std::int64_t>(days) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

}  // namespace vrk::updater
