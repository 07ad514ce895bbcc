// The thin access layer over one SQLite connection: batches, a single statement
// run for its effect, the first row of a query, and the rows of a query read into
// records. Every store operation of every subsystem is written on top of it.
// It knows nothing of the store lock: callers reach a Connection only through it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {

using Blob = std::vector<std::uint8_t>;

// A value bound to a numbered parameter ("?1"). Text and bytes are copied by
// SQLite when bound, so the caller's buffers need only live for the call.
class SqlParam {
public:
    SqlParam(std::nullptr_t) {}
    SqlParam(std::nullopt_t) {}
    template <class T>
        requires std::is_integral_v<T>
    SqlParam(T v) : value_(static_cast<std::int64_t>(v)) {}
    SqlParam(double v) : value_(v) {}
    SqlParam(const char* v) : value_(std::string_view(v)) {}
    SqlParam(std::string_view v) : value_(v) {}
    SqlParam(const std::string& v) : value_(std::string_view(v)) {}
    SqlParam(std::span<const std::uint8_t> v) : value_(v) {}
    SqlParam(const Blob& v) : value_(std::span<const std::uint8_t>(v)) {}
    template <class T>
    SqlParam(const std::optional<T>& v) {
        if (v) *this = SqlParam(*v);
    }

    using Value = std::variant<std::monostate, std::int64_t, double, std::string_view,
                               std::span<const std::uint8_t>>;
    const Value& value() const { return value_; }

private:
    Value value_;
};

using Params = std::span<const SqlParam>;

// One row of a query being read. The getters convert a column to the field kind
// the reader expects; a value of another storage class fails the row, never
// turning NULL into an empty text or a zero.
class Row {
public:
    explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

    std::string text(int i) const;
    std::optional<std::string> opt_text(int i) const;
    // A text's bytes as SQLite holds them, valid until the next step and not
    // checked as UTF-8: for grouping rows by a text without copying it.
    std::optional<std::string_view> opt_bytes_view(int i) const;
    std::int64_t integer(int i) const;
    std::optional<std::int64_t> opt_integer(int i) const;
    bool flag(int i) const;
    double real(int i) const;
    std::uint32_t u32(int i) const;
    std::uint16_t u16(int i) const;
    Blob bytes(int i) const;

private:
    int checked_type(int i) const;
    [[noreturn]] void wrong_type(int i, int type) const;

    sqlite3_stmt* stmt_;
};

// Thrown by Row getters and caught by the read operations, which turn it into
// their error (collect) or skip the row (scan). It never leaves this layer.
struct RowError {
    DbError error;
};

class Connection {
public:
    Connection() = default;
    explicit Connection(sqlite3* db) : db_(db) {}
    Connection(Connection&& other) noexcept
        : db_(std::exchange(other.db_, nullptr)), cache_(std::exchange(other.cache_, {})) {}
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Opens (creating when missing) the file read-write with URI names allowed,
    // without SQLite's own mutex, extended result codes on and a 5000 ms busy timeout.
    static Result<Connection> open(const std::string& path);

    sqlite3* handle() const { return db_; }

    // Runs several statements, one after another, with no parameters.
    Status exec_batch(std::string_view sql);

    // Runs one statement for its effect and answers the number of rows it changed.
    Result<std::uint64_t> execute(std::string_view sql, std::initializer_list<SqlParam> params = {});
    Result<std::uint64_t> execute(std::string_view sql, Params params);

    // Reads the first row of a query; no row is an error ("Query returned no rows").
    template <class F>
    auto query_row(std::string_view sql, std::initializer_list<SqlParam> params, F&& reader)
        -> Result<std::invoke_result_t<F, const Row&>>;

    // Reads the first row of a query, none when it yields no row.
    template <class F>
    auto query_optional(std::string_view sql, std::initializer_list<SqlParam> params, F&& reader)
        -> Result<std::optional<std::invoke_result_t<F, const Row&>>>;

    // Reads every row; the first failure of a step or of the reader fails the whole read.
    template <class F>
    auto query_rows(std::string_view sql, std::initializer_list<SqlParam> params, F&& reader)
        -> Result<std::vector<std::invoke_result_t<F, const Row&>>>;
    template <class F>
    auto query_rows(std::string_view sql, Params params, F&& reader)
        -> Result<std::vector<std::invoke_result_t<F, const Row&>>>;

    // Streams the rows to `visit`, which answers false to stop. A row the visitor
    // cannot read is passed over; a failing step ends the scan quietly.
    void scan(std::string_view sql, Params params, const std::function<bool(const Row&)>& visit);
    void scan(std::string_view sql, std::initializer_list<SqlParam> params,
              const std::function<bool(const Row&)>& visit) {
        scan(sql, Params(params.begin(), params.size()), visit);
    }

    // Streams the rows to `visit` until it answers false. Unlike scan, the first
    // failing step or unreadable row fails the read.
    Status read_until(std::string_view sql, Params params, const std::function<bool(const Row&)>& visit);

    bool in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }
    std::int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

    // The connection's last SQLite failure as the access layer reports it.
    DbError last_error(int rc) const;

private:
    class Statement;
    Result<Statement> prepare(std::string_view sql, Params params);
    Result<Statement> compile(std::string_view sql);
    using RowVisitor = std::function<Status(const Row&)>;
    Status read_rows(std::string_view sql, Params params, bool first_only, const RowVisitor& on_row);
    void forget_statements();

    // Compiled statements kept for the next run of the same text: the store runs
    // a few texts over and over (a batch of letters runs each once per letter),
    // and a repeated run need not compile the text and its triggers again. A kept
    // statement is always reset and unbound between runs, so it holds no read
    // and no bound values; one that is running is not handed out twice.
    struct KeptStatement {
        sqlite3_stmt* stmt = nullptr;
        bool running = false;
    };
    static constexpr std::size_t kKeptStatements = 128;

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, KeptStatement> cache_;
};

// A transaction that rolls back unless committed.
class Transaction {
public:
    enum class Kind { Deferred, Immediate };
    static Result<Transaction> begin(Connection& conn, Kind kind = Kind::Deferred);
    Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    Status commit();

private:
    explicit Transaction(Connection& conn) : conn_(&conn) {}
    Connection* conn_;
};

// A savepoint that rolls its changes back unless released. Unlike a
// transaction it nests: inside a caller's transaction it undoes only its own
// part, and outside one it is a transaction of its own.
class Savepoint {
public:
    static Result<Savepoint> begin(Connection& conn);
    Savepoint(Savepoint&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
    Savepoint& operator=(Savepoint&&) = delete;
    ~Savepoint();
    Status release();

private:
    explicit Savepoint(Connection& conn) : conn_(&conn) {}
    Connection* conn_;
};

// What the single-row read answers when the query yields no row; several callers
// take it as "nothing there" rather than as a failure.
inline constexpr std::string_view kNoRowMessage = "Query returned no rows";
bool is_no_row(const CoreError& error);

// Collects the rows of a one-text-column query, in row order.
Result<std::vector<std::string>> collect_string_rows(Connection& conn, std::string_view sql,
                                                     std::initializer_list<SqlParam> params = {});

// ---- templates -------------------------------------------------------------

template <class F>
auto Connection::query_row(std::string_view sql, std::initializer_list<SqlParam> params, F&& reader)
    -> Result<std::invoke_result_t<F, const Row&>> {
    std::optional<std::invoke_result_t<F, const Row&>> out;
    auto status = read_rows(sql, Params(params.begin(), params.size()), true, [&](const Row& row) -> Status {
        out.emplace(reader(row));
        return {};
    });
    if (!status) return std::move(status).error();
    if (!out) return CoreError::storage({SQLITE_OK, std::string(kNoRowMessage)});
    return std::move(*out);
}

template <class F>
auto Connection::query_optional(std::string_view sql, std::initializer_list<SqlParam> params, F&& reader)
    -> Result<std::optional<std::invoke_result_t<F, const Row&>>> {
    std::optional<std::invoke_result_t<F, const Row&>> out;
    auto status = read_rows(sql, Params(params.begin(), params.size()), true, [&](const Row& row) -> Status {
        out.emplace(reader(row));
        return {};
    });
    if (!status) return std::move(status).error();
    return out;
}

template <class F>
auto Connection::query_rows(std::string_view sql, std::initializer_list<SqlParam> params, F&& reader)
    -> Result<std::vector<std::invoke_result_t<F, const Row&>>> {
    return query_rows(sql, Params(params.begin(), params.size()), std::forward<F>(reader));
}

template <class F>
auto Connection::query_rows(std::string_view sql, Params params, F&& reader)
    -> Result<std::vector<std::invoke_result_t<F, const Row&>>> {
    std::vector<std::invoke_result_t<F, const Row&>> out;
    auto status = read_rows(sql, params, false, [&](const Row& row) -> Status {
        out.push_back(reader(row));
        return {};
    });
    if (!status) return std::move(status).error();
    return out;
}

}  // namespace vrk::store
