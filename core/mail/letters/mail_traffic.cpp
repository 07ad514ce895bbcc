/*
 * Counts letters per local day and ranks the correspondents who wrote them. One statement fetches
 * the period's inbox and sent rows, which are then walked newest first: each row of a chosen
 * account goes to its day's slot, and a received one also to a tally keyed by sender address. The
 * tally is sorted and cut to the limit last.
 */
#include "core/mail/letters/mail_traffic.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "core/json/writer.hpp"
#include "core/store/store.hpp"
#include "core/time/local_day.hpp"

namespace vrk::mail {

namespace {

// Finds a mark anywhere in the address, domain included. The search is case-sensitive, so it
// relies on the statement's lower(); "notifications" is caught by "notif".
bool automatic_sender(std::string_view address) {
    constexpr std::array<std::string_view, 3> kMarks{"noreply", "no-reply", "notif"};
    return std::ranges::any_of(kMarks, [&](std::string_view mark) { return address.find(mark) != address.npos; });
}

struct TrafficRow {
    std::string account_id;
    bool sent = false;
    std::int64_t date = 0;
    std::string from_name;
    std::string from_addr;
};

}  // namespace

void write_json(json::Writer& w, const DayTraffic& day) {
    w.begin_array().value(day.day).value(day.received).value(day.sent).end_array();
}

void write_json(json::Writer& w, const SenderCount& sender) {
    w.begin_array().value(sender.name).value(sender.address).value(sender.letters).end_array();
}

Result<MailTraffic> mail_traffic(store::Store& store, const AccountSelection& accounts, std::int64_t today,
                                 std::int64_t days, std::int32_t offset_seconds, std::size_t sender_limit) {
    MailTraffic traffic;
    if (days <= 0) return traffic;
    // Both ends count, hence the + 1: today 20000 with 7 days gives 19994 to 20000.
    const std::int64_t first_day = today - days + 1;
    const std::int64_t from = time::local_day_start(first_day, offset_seconds);
    const std::int64_t to = time::local_day_start(today + 1, offset_seconds);
    // Newest first, so that a sender's shown name is the one of the latest letter.
    auto rows = store.lock()->query_rows(
        "SELECT m.account_id, b.role = 'sent', m.date, m.from_name, lower(m.from_addr)\n"
        "    FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id\n"
        "    WHERE m.date >= ?1 AND m.date < ?2 AND m.pending IS NULL AND b.role IN ('inbox', 'sent')\n"
        "    ORDER BY m.date DESC, m.id DESC",
        {from, to}, [](const store::Row& r) {
            return TrafficRow{r.text(0), r.flag(1), r.integer(2), r.text(3), r.text(4)};
        });
    if (!rows) return std::move(rows).error();

    // Slots are laid down in day order before counting, so that a day's index is its distance from
    // first_day.
    for (std::int64_t day = first_day; day <= today; ++day) traffic.per_day.push_back({day, 0, 0});
    std::map<std::string, SenderCount> senders;
    for (const auto& row : *rows) {
        if (!account_selected(accounts, row.account_id)) continue;
        const std::int64_t day = time::local_day(row.date, offset_seconds);
        // The index is not checked: it stays in range because the statement bounds the dates with
        // the same offset. With first_day 19994, day 19996 lands in slot 2.
        auto& counts = traffic.per_day[static_cast<std::size_t>(day - first_day)];
        if (row.sent) {
            ++counts.sent;
            continue;
        }
        ++counts.received;
        if (row.from_addr.empty() || automatic_sender(row.from_addr)) continue;
        auto& sender = senders[row.from_addr];
        if (sender.address.empty()) sender.address = row.from_addr;
        // The latest non-empty name wins; an older letter only fills in a name still missing.
        if (sender.name.empty()) sender.name = row.from_name;
        ++sender.letters;
    }
    for (auto& [address, sender] : senders) {
        if (sender.name.empty()) sender.name = address;
        traffic.top_senders.push_back(std::move(sender));
    }
    // The map yields senders by address, and a stable sort keeps that order among equal counts.
    std::ranges::stable_sort(traffic.top_senders, [](const SenderCount& a, const SenderCount& b) {
        return a.letters > b.letters;
    });
    if (traffic.top_senders.size() > sender_limit) traffic.top_senders.resize(sender_limit);
    return traffic;
}

}  // namespace vrk::mail
