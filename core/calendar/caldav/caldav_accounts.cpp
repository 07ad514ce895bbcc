/*
 * Keeps the links and their calendars in two tables joined by the account id, with a calendar
 * identified by account and href. Each writing function holds the store's lock across its
 * statements, whose order matters where a later one depends on rows an earlier one changed. Saving
 * and flag changes together look after the default mark: saving supplies one when none is set, and
 * choosing a new default first clears the old. Listing builds copies, and default_calendar
 * searches such a copy without going to the store.
 */
#include "core/calendar/caldav/caldav_accounts.hpp"

#include "core/json/writer.hpp"
#include "core/store/partial_scan.hpp"
#include "core/store/store.hpp"

namespace vrk::calendar::caldav {

void write_json(json::Writer& w, const CalDavCalendar& calendar) {
    w.begin_object()
        .field("href", calendar.href)
        .field("name", calendar.name)
        .field("color", calendar.color)
        .field("enabled", calendar.enabled)
        .field("isDefault", calendar.is_default)
        .end_object();
}

void write_json(json::Writer& w, const CalDavAccount& account) {
    w.begin_object()
        .field("accountId", account.account_id)
        .field("url", account.url)
        .field("username", account.username)
        .field("enabled", account.enabled)
        .field("lastSync", account.last_sync)
        .field("status", account.status)
        .field("calendars", account.calendars)
        .end_object();
}

Status save_caldav_account(store::Store& store, std::string_view account_id, std::string_view url,
                           std::string_view username, const std::vector<DavCalendar>& calendars) {
    auto conn = store.lock();
    // The update list does not name last_sync, which is how a link saved again keeps the time of
    // its last sync.
    VRK_TRY(conn->execute(
        "INSERT INTO caldav (account_id, url, username, enabled, status) "
        "VALUES (?1, ?2, ?3, 1, '') "
        "ON CONFLICT(account_id) DO UPDATE SET url = excluded.url, username = excluded.username, "
        "enabled = 1, status = ''",
        {account_id, url, username}));
    // The href decides whether a calendar is known, so one renamed on the server updates its row
    // instead of adding another. The switches are not named in the statement: a new row gets the
    // table's defaults and an old one keeps its values.
    for (const auto& calendar : calendars)
        VRK_TRY(conn->execute(
            "INSERT INTO caldav_calendars (account_id, href, name, color) VALUES (?1, ?2, ?3, ?4) "
            "ON CONFLICT(account_id, href) "
            "DO UPDATE SET name = excluded.name, color = excluded.color",
            {account_id, calendar.href, calendar.name, calendar.color}));
    // Counted after the calendars are stored, so that a first save can choose its default from the
    // rows just added.
    VRK_TRY_ASSIGN(
        const std::int64_t defaults,
        conn->query_row(
            "SELECT COUNT(*) FROM caldav_calendars WHERE account_id = ?1 AND is_default = 1",
            {account_id}, [](const store::Row& row) { return row.integer(0); }));
    // With no calendars stored the subquery yields NULL, which equals no href, so the update
    // changes nothing.
    if (defaults == 0)
        VRK_TRY(conn->execute(
            "UPDATE caldav_calendars SET is_default = 1 WHERE account_id = ?1 AND href = "
            "(SELECT href FROM caldav_calendars WHERE account_id = ?1 ORDER BY rowid LIMIT 1)",
            {account_id}));
    return {};
}

Result<std::vector<CalDavAccount>> list_caldav_accounts(store::Store& store) {
    std::vector<CalDavAccount> accounts;
    {
        // The inner block ends this hold of the lock before the loop below takes it again for each
        // link. The links and calendars are therefore not one snapshot: a link deleted in between
        // is still returned, with whatever calendars are then found.
        auto conn = store.lock();
        VRK_TRY(store::partial_scan(
            *conn, "SELECT account_id, url, username, enabled, last_sync, status FROM caldav", {},
            [&](const store::Row& row) {
                // Fields are filled by position, so the SELECT's column order must follow the
                // struct's. The trailing {} is the calendar list, filled in the second pass.
                accounts.push_back(CalDavAccount{row.text(0), row.text(1), row.text(2),
                                                 row.flag(3), row.integer(4), row.text(5), {}});
            }));
    }
    for (auto& account : accounts) {
        auto conn = store.lock();
        const store::SqlParam id[] = {account.account_id};
        VRK_TRY(store::partial_scan(*conn,
                                    "SELECT href, name, color, enabled, is_default FROM "
                                    "caldav_calendars WHERE account_id = ?1 "
                                    "ORDER BY is_default DESC, name",
                                    id, [&](const store::Row& row) {
                                        // Positional as well: a column added to the query or a
                                        // field added to the struct must be placed in both.
                                        account.calendars.push_back(CalDavCalendar{
                                            row.text(0), calendar_display_name(row.text(1)),
                                            row.text(2), row.flag(3), row.flag(4)});
                                    }));
    }
    return accounts;
}

// The pointer leads into `link` itself and is valid only while that object lives and its calendar
// list is not changed.
const CalDavCalendar* default_calendar(const CalDavAccount& link) {
    for (const auto& calendar : link.calendars)
        if (calendar.is_default) return &calendar;
    return nullptr;
}

Status set_caldav_status(store::Store& store, std::string_view account_id, std::string_view status,
                         bool succeeded, std::int64_t now) {
    // Both branches only update, so an account without a link gets no row from this call.
    auto conn = store.lock();
    if (succeeded)
        VRK_TRY(conn->execute("UPDATE caldav SET status = ?2, last_sync = ?3 WHERE account_id = ?1",
                              {account_id, status, now}));
    else
        VRK_TRY(conn->execute("UPDATE caldav SET status = ?2 WHERE account_id = ?1", {account_id, status}));
    return {};
}

Status set_calendar_flags(store::Store& store, std::string_view account_id, std::string_view href, bool enabled,
                          bool is_default) {
    auto conn = store.lock();
    // The old marks must be cleared before the chosen calendar is written; in the reverse order
    // the clearing would also remove the new mark.
    if (is_default)
        VRK_TRY(conn->execute("UPDATE caldav_calendars SET is_default = 0 WHERE account_id = ?1", {account_id}));
    VRK_TRY(conn->execute("UPDATE caldav_calendars SET enabled = ?3, is_default = ?4 WHERE account_id = ?1 AND "
                          "href = ?2",
                          {account_id, href, enabled, is_default}));
    return {};
}

Status delete_caldav_account(store::Store& store, std::string_view account_id) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("DELETE FROM caldav WHERE account_id = ?1", {account_id}));
    VRK_TRY(conn->execute("DELETE FROM caldav_calendars WHERE account_id = ?1", {account_id}));
    // Must run before the update below, which empties the calendar column this condition tests;
    // afterwards no event would match and the server's copies would stay behind as local ones. The
    // lengths 6 and 9 are those of the prefixes compared: for the uid "proposal-17" the first nine
    // characters are "proposal-", so the event is kept.
    VRK_TRY(conn->execute("DELETE FROM events WHERE account_id = ?1 AND calendar IS NOT NULL AND message_id IS NULL "
                          "AND substr(uid, 1, 6) != 'vorna-' AND substr(uid, 1, 9) != 'proposal-'",
                          {account_id}));
    // Reaches the events that survived the deletion, and only those with at least one server
    // reference left to clear.
    VRK_TRY(conn->execute("UPDATE events SET href = NULL, etag = NULL, calendar = NULL WHERE account_id = ?1 AND "
                          "(href IS NOT NULL OR etag IS NOT NULL OR calendar IS NOT NULL)",
                          {account_id}));
    return {};
}

}  // namespace vrk::calendar::caldav
