/*
 * Gathers a problem report and delivers it by the first way that works. send_report reads the
 * crash record and the log's end, and report_body joins them with the comment into one JSON body.
 * That body is posted to the addresses of report_targets in turn; if none accepts,
 * report_file_text turns the same body into a text file. The crash markers are cleared after
 * either success, so a failed attempt leaves them for the next one.
 */
#include "app/shell/problem_report.hpp"

#include <ctime>
#include <system_error>
#include <vector>

#include "app/org/org_post.hpp"
#include "app/shell/app_version.hpp"
#include "app/shell/downloads_folder.hpp"
#include "app/shell/free_file_names.hpp"
#include "app/shell/log_folder.hpp"
#include "app/shell/log_tail.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "core/json/writer.hpp"
#include "core/log/module_log.hpp"
#include "core/text/unicode.hpp"
#include "core/time/local_time_text.hpp"
#include "core/time/unix_time.hpp"
#include "platform/reveal_in_folder.hpp"
#include "platform/windows_version.hpp"

namespace vrk::shell {
namespace {

// Year, month and day of a count of days since 1970-01-01 (proleptic Gregorian).
struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Counts years from 1 March, which puts the leap day at a year's end, in eras of 400 years or
// 146097 days. Adding 719468 moves the start from 1970-01-01 to 0000-03-01. Day 0 thus becomes
// 719468: era 4, day 135080 of the era, year 369 of the era, day 306 of that year, month index 10,
// which comes out as 1 January 1970.
CivilDate civil_from_days(std::int64_t days) {
    days += 719468;
    // Division truncates toward zero, so a negative count is lowered first to get the floor: a
    // shifted day of -1 belongs to era -1 as its day 146096, not to era 0.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365: one per four years, given back once per
    // century. The last term matters only on day 146096, which would otherwise yield year 400
    // instead of 399.
    const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // The month index runs from 0 for March to 11 for February. (153 * mp + 2) / 5 is the number
    // of days before month mp: 31 for April, 61 for May.
    const unsigned mp = (5 * day_of_year + 2) / 153;
    const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::string two_digits(unsigned n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

// An answer that is no object, lacks the key or holds another type there gives the empty text; a
// server's numeric "id" therefore leaves the outcome's id empty.
std::string text_member(const json::Value& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The kind is left out because report_body puts it at the top level. The time goes as text, empty
// when rfc3339_utc cannot write the year.
json::Value crash_object(const CrashInfo& crash) {
    json::Value object = json::Value::object();
    object["at"] = rfc3339_utc(crash.at);
    object["message"] = crash.message;
    object["thread"] = crash.thread;
    object["version"] = crash.version;
    return object;
}

// Every organisation connection, those of spaces first; an address met before
// is not offered the report twice.
std::vector<OrgConnection> report_targets(const AppState& state) {
    // Two passes over the map put the spaces first and keep the map's order within each group.
    // Bases are compared after org_connection_of has cut trailing slashes, so "host/" and "host"
    // are one target. A session without token or service offers none.
    return state.read_organisations([](const auto& organisations) {
        std::vector<OrgConnection> targets;
        auto offer = [&](const secrets::OrgSession& session) {
            auto connection = org_connection_of(session);
            if (!connection) return;
            for (const auto& earlier : targets)
                if (earlier.base == connection->base) return;
            targets.push_back(std::move(*connection));
        };
        for (const auto& [account, session] : organisations)
            if (session.access == "space") offer(session);
        for (const auto& [account, session] : organisations)
            if (session.access != "space") offer(session);
        return targets;
    });
}

void clear_markers(const ReportPlaces& places) {
    if (places.logs) dismiss_crash_markers(*places.logs);
}

}  // namespace

void write_json(json::Writer& w, const ReportOutcome& outcome) {
    w.begin_object()
        .field("sent", outcome.sent)
        .field("id", outcome.id)
        .field("server", outcome.server)
        .field("file", outcome.file)
        .field("support", outcome.support)
        .field("why", outcome.why)
        .end_object();
}

ReportPlaces desktop_report_places() {
    return ReportPlaces{
        .logs = log_dir(),
        .downloads = downloads_dir(),
        .reveal = [](const std::filesystem::path& file) { (void)platform::reveal_in_folder(file); },
    };
}

std::string rfc3339_utc(std::int64_t at) {
    constexpr std::int64_t kDay = 86400;
    // Floor division without multiplying back, which could overflow at the extremes.
    const std::int64_t remainder = at % kDay;
    // Rounds down for times before 1970: -1 has remainder -1, so it becomes day -1 and second
    // 86399, that is 1969-12-31T23:59:59.
    const std::int64_t days = at / kDay - (remainder < 0 ? 1 : 0);
    const std::int64_t seconds = remainder < 0 ? remainder + kDay : remainder;
    const CivilDate date = civil_from_days(days);
    // Must come before the conversion to unsigned, which would turn a negative year into a large
    // positive one.
    if (date.year < 0 || date.year > 9999) return {};
    const auto year = static_cast<unsigned>(date.year);
    const auto second_of_day = static_cast<unsigned>(seconds);
    return two_digits(year / 100) + two_digits(year % 100) + "-" + two_digits(date.month) + "-" +
           two_digits(date.day) + "T" + two_digits(second_of_day / 3600) + ":" + two_digits(second_of_day / 60 % 60) +
           ":" + two_digits(second_of_day % 60) + "+00:00";
}

json::Value report_body(std::string_view comment, const std::optional<CrashInfo>& crash, std::string os,
                        std::string log) {
    json::Value body = json::Value::object();
    body["app"] = "desktop";
    body["comment"] = std::string(text::trim(comment));
    body["crash"] = crash ? crash_object(*crash) : json::Value::object();
    body["kind"] = crash ? crash->kind : std::string("problem");
    body["log"] = std::move(log);
    body["os"] = std::move(os);
    body["version"] = std::string(kAppVersion);
    return body;
}

std::string report_file_text(const json::Value& body, std::string_view when) {
    const std::string kind = text_member(body, "kind");
    const json::Value* crash = nullptr;
    // report_body writes an empty object when there is no crash, so empty counts as none here.
    if (auto it = body.find("crash"); it != body.end() && it->is_object() && !it->empty()) crash = &*it;
    std::string text;
    text += "Ворна Кордант — отчёт о ";
    // Any kind but "problem" gets the crash heading, "unclean" included.
    text += kind == "problem" ? "проблеме" : "сбое";
    // This is the running version; the crash object carries its own, which can differ after an
    // update.
    text += "\nВерсия: " + std::string(kAppVersion);
    text += "\nСистема: " + text_member(body, "os");
    text += "\nКогда: " + std::string(when);
    text += "\n\nКомментарий:\n" + text_member(body, "comment");
    text += "\n\nСбой:\n";
    // With the default handler dump would throw on invalid UTF-8 in the crash texts; here the bad
    // bytes are replaced.
    text += crash ? crash->dump(2, ' ', false, json::Value::error_handler_t::replace) : std::string("—");
    text += "\n\nЖурнал (конец):\n" + text_member(body, "log");
    return text;
}

Result<ReportOutcome> send_report(const AppState& state, std::string_view comment, bool crash,
                                  const ReportPlaces& places) {
    std::optional<CrashInfo> record;
    if (crash && places.logs) record = crash_pending(*places.logs);
    // Built once before the first post, so every server and the saved file get the same content.
    const json::Value body = report_body(comment, record, platform::windows_version(), read_log_tail(places.logs));

    ReportOutcome outcome;
    outcome.support = org_support_address(state);
    const auto targets = report_targets(state);
    // With targets present this starts empty, and each refusal overwrites it, so the last one is
    // what the user sees.
    outcome.why = targets.empty() ? std::string(kNotConnectedReason) : std::string();

    auto logger = log::module_logger("vrk_lib");
    for (const auto& target : targets) {
        auto answer = org::org_post(target, "report", body);
        if (!answer) {
            outcome.why = answer.error().text();
            logger->warn("отчёт на {}: {}", target.base, outcome.why);
            continue;
        }
        clear_markers(places);
        logger->info("отчёт отправлен на {}", target.base);
        outcome.sent = true;
        outcome.id = text_member(*answer, "id");
        outcome.server = target.base;
        // Drops the refusal of a server tried earlier, which would otherwise accompany a
        // successful send.
        outcome.why.clear();
        return outcome;
    }

    const auto folder = places.downloads ? places.downloads : places.logs;
    if (!folder) return CoreError::other("некуда сохранить отчёт");
    // A failure to make the folder shows as the write's own error below.
    if (folder == places.logs) {
        (void)create_log_dir(*folder);
    } else {
        std::error_code ignored;
        std::filesystem::create_directories(*folder, ignored);
    }
    // One clock reading serves both the file name and the text inside, so the two cannot disagree
    // about the minute.
    const std::int64_t now = time::unix_seconds_now();
    // The time is written with "-" here because Windows allows no ":" in file names.
    const std::string name = "Ворна Кордант — отчёт " + time::local_time_text(now, "%Y-%m-%d %H-%M") + ".txt";
    // An earlier report saved in the same minute is kept: the new one gets a
    // numbered name, and a link planted under the name is never written through.
    auto saved = write_new_file(*folder, name, report_file_text(body, time::local_time_text(now, "%d.%m.%Y %H:%M")));
    // Returns before the markers are cleared, so the crash can still be reported later.
    if (!saved) return CoreError::other("не удалось сохранить отчёт: " + saved.error().detail());
    if (places.reveal) places.reveal(*saved);
    clear_markers(places);
    outcome.file = text::repair_utf8(saved->string());
    return outcome;
}

Result<ReportOutcome> send_report(const AppState& state, std::string_view comment, bool crash) {
    return send_report(state, comment, crash, desktop_report_places());
}

}  // namespace vrk::shell
