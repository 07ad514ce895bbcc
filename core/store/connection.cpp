/*
 * Runs SQL through SQLite and turns its result codes into CoreError values. Apart from exec_batch,
 * statements take one path: compile finds or prepares the statement, prepare binds the parameters,
 * then execute steps it once, or read_until and scan step through the rows and hand each to a
 * visitor. Row getters throw RowError on a wrong index or type, and the stepping loops catch it.
 * Compiled statements live in the connection's cache, where a running flag marks those in use.
 * Transaction and Savepoint undo their work on destruction unless commit or release came first.
 */
#include "core/store/connection.hpp"

#include <climits>

#include "core/store/index_words.hpp"
#include "core/store/sqlite_library.hpp"
#include "core/text/unicode.hpp"

namespace vrk::store {
namespace {

const char* storage_class_name(int type) {
    switch (type) {
        case SQLITE_NULL: return "Null";
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        default: return "Blob";
    }
}

// Conditions of the file itself get a Russian explanation in front of SQLite's
// words, since the user has to act on them (free space, a broken or foreign file).
const char* file_condition(int code) {
    // Extended codes keep the primary code in the low byte: a read failure, 266 or 0x10A, masks to
    // 10, SQLITE_IOERR. Null means that SQLite's own words stand alone.
    switch (code & 0xFF) {
        case SQLITE_NOTADB: return "файл не является базой данных SQLite или повреждён";
        case SQLITE_CORRUPT: return "файл базы данных повреждён";
        case SQLITE_FULL: return "на диске не осталось места";
        case SQLITE_CANTOPEN: return "не удалось открыть файл базы данных";
        case SQLITE_READONLY: return "файл базы данных доступен только для чтения";
        case SQLITE_IOERR: return "ошибка чтения или записи файла базы данных";
        case SQLITE_PERM: return "нет доступа к файлу базы данных";
        default: return nullptr;
    }
}

// Errors raised by this layer carry SQLITE_OK, as no SQLite call failed; is_no_row relies on that
// code to recognise its case.
CoreError layer_error(std::string message) { return CoreError::storage({SQLITE_OK, std::move(message)}); }

}  // namespace

// ---- rows ------------------------------------------------------------------

int Row::checked_type(int i) const {
    // SQLite leaves the result undefined for a column out of range, so the index is checked first.
    // The type must also be taken before the value is fetched, because a fetch that converts the
    // value makes the type undefined.
    if (i < 0 || i >= sqlite3_column_count(stmt_))
        throw RowError{{SQLITE_OK, "Invalid column index: " + std::to_string(i)}};
    return sqlite3_column_type(stmt_, i);
}

// Always throws; the getters rely on this and go straight on to read the value after the call.
void Row::wrong_type(int i, int type) const {
    const char* name = sqlite3_column_name(stmt_, i);
    throw RowError{{SQLITE_OK, std::string("Invalid column type ") + storage_class_name(type) +
                                   " at index: " + std::to_string(i) + ", name: " + (name ? name : "")}};
}

std::string Row::text(int i) const {
    int type = checked_type(i);
    if (type != SQLITE_TEXT) wrong_type(i, type);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    // The length comes from SQLite rather than from a terminator, so text with embedded zero bytes
    // is kept whole. It is asked for after the text pointer, so it counts the bytes of that same
    // form.
    std::string value(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
    std::string why;
    if (!text::is_valid_utf8(value, &why)) throw RowError{{SQLITE_OK, why + " at index " + std::to_string(i)}};
    return value;
}

std::optional<std::string> Row::opt_text(int i) const {
    if (checked_type(i) == SQLITE_NULL) return std::nullopt;
    return text(i);
}

// Returns the text without copying it or checking its UTF-8. The view points into SQLite's memory
// and is good only until the statement steps or is reset, so a visitor must copy what it wants to
// keep.
std::optional<std::string_view> Row::opt_bytes_view(int i) const {
    const int type = checked_type(i);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_TEXT) wrong_type(i, type);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
}

std::int64_t Row::integer(int i) const {
    int type = checked_type(i);
    if (type != SQLITE_INTEGER) wrong_type(i, type);
    return sqlite3_column_int64(stmt_, i);
}

std::optional<std::int64_t> Row::opt_integer(int i) const {
    if (checked_type(i) == SQLITE_NULL) return std::nullopt;
    return integer(i);
}

bool Row::flag(int i) const { return integer(i) != 0; }

double Row::real(int i) const {
    int type = checked_type(i);
    // Whole numbers may be stored as integers, so they are accepted too; beyond 2^53 the
    // conversion may round.
    if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, i));
    if (type != SQLITE_FLOAT) wrong_type(i, type);
    return sqlite3_column_double(stmt_, i);
}

// The value is read as 64 bits and checked before it is narrowed: 4294967295 passes, while -1 and
// 4294967296 are refused instead of wrapping.
std::uint32_t Row::u32(int i) const {
    std::int64_t v = integer(i);
    if (v < 0 || v > 0xFFFFFFFFLL)
        throw RowError{{SQLITE_OK, "Integer " + std::to_string(v) + " out of range at index " + std::to_string(i)}};
    return static_cast<std::uint32_t>(v);
}

std::uint16_t Row::u16(int i) const {
    std::int64_t v = integer(i);
    if (v < 0 || v > 0xFFFF)
        throw RowError{{SQLITE_OK, "Integer " + std::to_string(v) + " out of range at index " + std::to_string(i)}};
    return static_cast<std::uint16_t>(v);
}

Blob Row::bytes(int i) const {
    int type = checked_type(i);
    if (type != SQLITE_BLOB) wrong_type(i, type);
    // SQLite gives a null pointer for an empty blob; its size is then 0, so the range is empty and
    // nothing is read.
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, i));
    return Blob(p, p + sqlite3_column_bytes(stmt_, i));
}

// ---- statements ------------------------------------------------------------

// A compiled statement for one run: a kept one goes back to the connection's
// cache reset and unbound, any other is finalised, on every path.
class Connection::Statement {
public:
    Statement(sqlite3_stmt* stmt, KeptStatement* kept) : stmt_(stmt), kept_(kept) {}
    // Both pointers are cleared in the source, so its destructor only finalises null, which does
    // nothing. Otherwise it would reset the statement and mark it free while the new owner is
    // using it.
    Statement(Statement&& other) noexcept
        : stmt_(std::exchange(other.stmt_, nullptr)), kept_(std::exchange(other.kept_, nullptr)) {}
    Statement& operator=(Statement&&) = delete;
    ~Statement() {
        if (!kept_) {
            sqlite3_finalize(stmt_);
            return;
        }
        // A reset leaves the bound values in place, so they are cleared separately and cannot leak
        // into the next run. The flag drops last, once the statement is ready for reuse.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        kept_->running = false;
    }
    sqlite3_stmt* get() const { return stmt_; }
    // Hands the statement over to its new owner, which will finalise it.
    sqlite3_stmt* release() { return std::exchange(stmt_, nullptr); }

private:
    sqlite3_stmt* stmt_;
    KeptStatement* kept_;
};

// SQLite keeps only the latest error of a connection, so this must be called before anything else
// runs on it; the message is copied for the same reason. The passed code serves only when there is
// no handle to ask.
DbError Connection::last_error(int rc) const {
    int code = db_ ? sqlite3_extended_errcode(db_) : rc;
    const char* message = db_ ? sqlite3_errmsg(db_) : nullptr;
    std::string text = message && *message
                           ? std::string(message)
                           : "Error code " + std::to_string(code) + ": " + sqlite3_errstr(code);
    if (const char* condition = file_condition(code)) text = std::string(condition) + " (" + text + ")";
    return {code, std::move(text)};
}

// No statement may be in use at this point, since its Statement would later reset a finalised one.
// Runs before the handle is closed, as open statements would otherwise keep the database alive.
void Connection::forget_statements() {
    for (auto& [sql, kept] : cache_) sqlite3_finalize(kept.stmt);
    cache_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
    // Moving a connection onto itself would otherwise close the very handle it is meant to keep.
    // The exchanges leave the source with no handle and an empty cache, so its destructor has
    // nothing to free.
    if (this != &other) {
        forget_statements();
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
        cache_ = std::exchange(other.cache_, {});
    }
    return *this;
}

Connection::~Connection() {
    forget_statements();
    sqlite3_close_v2(db_);
}

Result<Connection> Connection::open(const std::string& path) {
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking on the connection, so only one thread may use it at a
    // time. With the URI flag a path that starts with "file:" is read as a URI.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, prepare_sqlite_library());
    // SQLite usually returns a handle even when the open fails, and the error text is read from
    // it. Wrapping it before the check lets the destructor close it on each return path.
    Connection conn(db);
    if (rc != SQLITE_OK) return CoreError::storage(conn.last_error(rc));
    sqlite3_extended_result_codes(db, 1);
    // A statement that meets another connection's lock retries for up to 5 seconds before it fails
    // as busy.
    sqlite3_busy_timeout(db, 5000);
    VRK_TRY(take_presplit_words(db));
    return conn;
}

// The copy supplies the terminating zero that sqlite3_exec needs. Execution stops at the first
// failing statement, and outside a transaction the effects of earlier ones remain.
Status Connection::exec_batch(std::string_view sql) {
    std::string text(sql);
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return CoreError::storage(last_error(rc));
    return {};
}

Result<Connection::Statement> Connection::compile(std::string_view sql) {
    std::string key(sql);
    // The key is the exact SQL text, so a different space is a different entry. A kept statement
    // already running is passed by, because rebinding it would disturb the scan in progress.
    if (auto it = cache_.find(key); it != cache_.end() && !it->second.running) {
        it->second.running = true;
        return Statement(it->second.stmt, &it->second);
    }
    // The length is passed as an int; a larger one could turn negative, which SQLite takes to mean
    // reading up to a zero byte.
    if (sql.size() > static_cast<size_t>(INT_MAX))
        return CoreError::storage({SQLITE_TOOBIG, std::string("Error code 18: ") + sqlite3_errstr(SQLITE_TOOBIG)});
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    Statement stmt(raw, nullptr);
    if (rc != SQLITE_OK) return CoreError::storage(last_error(rc));

    // Anything but white space and comments after the first statement is refused
    // before anything runs.
    const char* end = sql.data() + sql.size();
    // The rest is compiled to see whether it holds a statement. After "SELECT 1; -- note" nothing
    // comes out and the text is accepted; "SELECT 1; SELECT 2" yields a second statement and is
    // refused, as is a rest that does not compile. Finalising first loses nothing, since only
    // whether the pointer is null matters afterwards.
    if (tail && tail < end) {
        sqlite3_stmt* extra = nullptr;
        int tail_rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &extra, nullptr);
        sqlite3_finalize(extra);
        if (tail_rc != SQLITE_OK || extra) return layer_error("Multiple statements provided");
    }
    // A text already running (a statement run from inside a scan of itself) is
    // compiled afresh for this one run; an empty text has nothing to keep.
    if (!raw || cache_.contains(key)) return stmt;
    if (cache_.size() >= kKeptStatements) {
        // Texts built per call (lists of parameters) would otherwise fill the
        // cache; the statements that are running stay.
        std::erase_if(cache_, [](auto& entry) {
            if (entry.second.running) return false;
            sqlite3_finalize(entry.second.stmt);
            return true;
        });
    }
    // release empties the local owner, so its destructor does not finalise what the cache now
    // holds. The entry starts out as running, and the returned Statement clears that flag when it
    // ends.
    auto& kept = cache_.emplace(std::move(key), KeptStatement{stmt.release(), true}).first->second;
    return Statement(kept.stmt, &kept);
}

Result<Connection::Statement> Connection::prepare(std::string_view sql, Params params) {
    VRK_TRY_ASSIGN(Statement stmt, compile(sql));
    sqlite3_stmt* raw = stmt.get();
    int rc = SQLITE_OK;

    // A text with only white space or comments compiles to no statement and takes no parameters.
    const size_t needed = raw ? static_cast<size_t>(sqlite3_bind_parameter_count(raw)) : 0;
    const size_t given = params.size();
    for (size_t i = 0; i < std::min(given, needed); ++i) {
        const int at = static_cast<int>(i + 1);
        const auto& v = params[i].value();
        // An empty view may carry a null pointer, which SQLite would bind as NULL, so empty text
        // and empty blobs pass a pointer to "" instead. SQLITE_TRANSIENT makes SQLite copy the
        // data, so the caller's buffers need to last only through this call.
        if (std::holds_alternative<std::monostate>(v)) rc = sqlite3_bind_null(raw, at);
        else if (const auto* n = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(raw, at, *n);
        else if (const auto* d = std::get_if<double>(&v)) rc = sqlite3_bind_double(raw, at, *d);
        else if (const auto* s = std::get_if<std::string_view>(&v))
            rc = sqlite3_bind_text64(raw, at, s->data() ? s->data() : "", s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else {
            const auto& b = std::get<std::span<const std::uint8_t>>(v);
            rc = sqlite3_bind_blob64(raw, at, b.data() ? b.data() : reinterpret_cast<const std::uint8_t*>(""),
                                     b.size(), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) return CoreError::storage(last_error(rc));
    }
    if (given != needed) {
        // A surplus is reported as one more than needed, whatever its size: 5 given for 2 reads as
        // "Got 3, needed 2", while 1 given for 2 reads as "Got 1".
        const size_t reported = given < needed ? given : needed + 1;
        return layer_error("Wrong number of parameters passed to query. Got " + std::to_string(reported) +
                           ", needed " + std::to_string(needed));
    }
    return stmt;
}

Result<std::uint64_t> Connection::execute(std::string_view sql, std::initializer_list<SqlParam> params) {
    return execute(sql, Params(params.begin(), params.size()));
}

Result<std::uint64_t> Connection::execute(std::string_view sql, Params params) {
    VRK_TRY_ASSIGN(Statement stmt, prepare(sql, params));
    if (!stmt.get()) return std::uint64_t{0};
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) return layer_error("Execute returned results - did you mean to call query?");
    if (rc != SQLITE_DONE) return CoreError::storage(last_error(rc));
    // The destructor ignores the result of its reset, so this one is made here, where a failure
    // can still be returned.
    rc = sqlite3_reset(stmt.get());
    if (rc != SQLITE_OK) return CoreError::storage(last_error(rc));
    // The connection's counter still holds the previous write's count after a
    // statement that changes nothing.
    if (sqlite3_stmt_readonly(stmt.get())) return std::uint64_t{0};
    return static_cast<std::uint64_t>(sqlite3_changes64(db_));
}

// The visitor's own failure travels through refused, because read_until understands only go on or
// stop. Errors from SQLite return first; with no rows the result is success.
Status Connection::read_rows(std::string_view sql, Params params, bool first_only, const RowVisitor& on_row) {
    Status refused;
    VRK_TRY(read_until(sql, params, [&](const Row& row) {
        refused = on_row(row);
        return refused.ok() && !first_only;
    }));
    return refused;
}

Status Connection::read_until(std::string_view sql, Params params, const std::function<bool(const Row&)>& visit) {
    VRK_TRY_ASSIGN(Statement stmt, prepare(sql, params));
    if (!stmt.get()) return {};
    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE) return {};
        if (rc != SQLITE_ROW) return CoreError::storage(last_error(rc));
        try {
            // The Row wraps the live statement and must not be kept after the visit. A visitor
            // that returns false ends the read as a success, and the Statement's destructor resets
            // the unfinished statement.
            if (!visit(Row(stmt.get()))) return {};
        } catch (RowError& e) {
            return CoreError::storage(std::move(e.error));
        }
    }
}

// Unlike read_until, this reports nothing: a statement that cannot be prepared gives no rows, and
// a failing step ends the scan just as the last row does.
void Connection::scan(std::string_view sql, Params params, const std::function<bool(const Row&)>& visit) {
    auto stmt = prepare(sql, params);
    if (!stmt || !stmt->get()) return;
    while (sqlite3_step(stmt->get()) == SQLITE_ROW) {
        try {
            if (!visit(Row(stmt->get()))) return;
        } catch (const RowError&) {
            // an unreadable row is passed over
        }
    }
}

// ---- transactions ----------------------------------------------------------

Result<Transaction> Transaction::begin(Connection& conn, Kind kind) {
    // The immediate form asks for the write lock at once, so a busy database shows up here rather
    // than at the first write.
    VRK_TRY(conn.exec_batch(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
    return Transaction(conn);
}

Transaction::~Transaction() {
    // Some failures, such as a full disk, can make SQLite roll back by itself, and a second
    // ROLLBACK would then be an error. A destructor cannot report a failure, so the result is
    // dropped.
    if (conn_ && conn_->in_transaction()) (void)conn_->exec_batch("ROLLBACK");
}

Status Transaction::commit() {
    // Clearing conn_ first leaves the destructor nothing to do. A COMMIT refused as busy keeps the
    // transaction open, so it is rolled back here, and the caller still gets the error from
    // COMMIT.
    Connection* conn = std::exchange(conn_, nullptr);
    auto status = conn->exec_batch("COMMIT");
    if (!status && conn->in_transaction()) (void)conn->exec_batch("ROLLBACK");
    return status;
}

// One name serves every level: SQLite releases or rolls back to the innermost
// savepoint of that name, which is this one's while it is open.
Result<Savepoint> Savepoint::begin(Connection& conn) {
    VRK_TRY(conn.exec_batch("SAVEPOINT vrk_step"));
    return Savepoint(conn);
}

Savepoint::~Savepoint() {
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE has to follow.
    // Since nested levels share the name, they must end in reverse order, or an outer one would
    // act on an inner savepoint.
    if (conn_ && conn_->in_transaction()) (void)conn_->exec_batch("ROLLBACK TO vrk_step; RELEASE vrk_step");
}

Status Savepoint::release() {
    // Follows the same pattern as commit: a failed release undoes this level's changes and returns
    // the first error.
    Connection* conn = std::exchange(conn_, nullptr);
    auto status = conn->exec_batch("RELEASE vrk_step");
    if (!status && conn->in_transaction()) (void)conn->exec_batch("ROLLBACK TO vrk_step; RELEASE vrk_step");
    return status;
}

// Both code and message are compared, since other errors raised by this layer also carry
// SQLITE_OK. An error without database details is not a match.
bool is_no_row(const CoreError& error) {
    const DbError* db = error.db_error();
    return db && db->code == SQLITE_OK && db->message == kNoRowMessage;
}

Result<std::vector<std::string>> collect_string_rows(Connection& conn, std::string_view sql,
                                                     std::initializer_list<SqlParam> params) {
    // Only column 0 is read, and it must be text: the getter refuses NULL and numbers rather than
    // converting them.
    return conn.query_rows(sql, params, [](const Row& row) { return row.text(0); });
}

}  // namespace vrk::store
