/*
 * Wraps the SQLite C API in Result-returning calls. A connection opened by open_database runs
 * batches, prepares statements either directly or through a per-connection cache of loans, and
 * brackets writes in IMMEDIATE transactions. Statements bind and read through typed calls, and any
 * unexpected result code or storage class becomes an Error carrying sqlite_error's message. A
 * CachedStatement hands its statement back to the cache when it is destroyed.
 */
#include "store/detail/sqlite.h"

#include <cassert>

#include "base/strings.h"

namespace vorn::store::detail {

// The connection's own message is used only when its last extended code equals this rc, because
// that message may describe another call. A null db or a mismatch falls back to the code's generic
// text.
Error sqlite_error(sqlite3* db, int rc) {
  std::string message =
      db != nullptr && sqlite3_extended_errcode(db) == rc ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return Error{ErrorKind::sqlite, rc, std::move(message)};
}

namespace {

Result<void> check(sqlite3* db, int rc) {
  if (rc == SQLITE_OK) return {};
  return std::unexpected(sqlite_error(db, rc));
}

Error type_error(sqlite3_stmt* stmt, int index, const char* wanted) {
  // Indexed by sqlite3_column_type's codes, 1 for integer through 5 for null; slot 0 is unused.
  static const char* const kTypes[] = {"", "integer", "real", "text", "blob", "null"};
  int type = sqlite3_column_type(stmt, index);
  return Error{ErrorKind::sqlite, SQLITE_MISMATCH,
               str_cat("column ", index, " is ", kTypes[type], ", not ", wanted)};
}

}  // namespace

Result<void> Statement::bind(int index, int64_t value) {
  return check(db_, sqlite3_bind_int64(stmt_.get(), index, value));
}

Result<void> Statement::bind(int index, std::string_view text) {
  // SQLite binds a null pointer as NULL, but an empty view is empty text.
  const char* data = text.data() != nullptr ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
  return check(db_, sqlite3_bind_text64(stmt_.get(), index, data, text.size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8));
}

Result<void> Statement::bind_null(int index) {
  return check(db_, sqlite3_bind_null(stmt_.get(), index));
}

Result<void> Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(sqlite_error(db_, rc));
}

Result<void> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
  }
}

// Each column is read through its value: one call into the statement (the
// column calls each take the connection's mutex and look the column up
// again), then cheap reads of the value. A store is used by one thread at a
// time, so the unprotected value is safe to read.
Result<int64_t> Statement::int_column(int index) const {
  sqlite3_value* value = sqlite3_column_value(stmt_.get(), index);
  if (sqlite3_value_type(value) != SQLITE_INTEGER) {
    return std::unexpected(type_error(stmt_.get(), index, "integer"));
  }
  return sqlite3_value_int64(value);
}

Result<std::string_view> Statement::text_column(int index) const {
  sqlite3_value* value = sqlite3_column_value(stmt_.get(), index);
  if (sqlite3_value_type(value) != SQLITE_TEXT) {
    return std::unexpected(type_error(stmt_.get(), index, "text"));
  }
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

Result<std::optional<std::string_view>> Statement::optional_text_column(int index) const {
  // NULL is checked first because text_column reports it as a type error.
  if (sqlite3_column_type(stmt_.get(), index) == SQLITE_NULL) return std::nullopt;
  auto text = text_column(index);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string_view>(*text);
}

void Statement::reset() {
  // Step has already reported any error of the last execution, so reset's return value is not
  // needed here. Clearing the bindings makes every unbound parameter NULL on the next use.
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
}

CachedStatement::~CachedStatement() {
  // A moved-from loan has neither a cache nor a statement, so it hands nothing back.
  if (cache_ == nullptr || !stmt_.valid()) return;
  stmt_.reset();
  cache_->release(std::move(sql_), std::move(stmt_));
}

Result<CachedStatement> StatementCache::acquire(sqlite3* db, std::string_view sql) {
  // A hit is moved out of the list. While it is on loan, a nested acquire of the same text
  // prepares a second statement, which release later discards.
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == sql) {
      CachedStatement loan(this, std::move(it->first), std::move(it->second));
      entries_.erase(it);
      return loan;
    }
  }
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  if (rc != SQLITE_OK) {
    // Finalizing the null handle that a failed prepare leaves is a no-op.
    sqlite3_finalize(raw);
    return std::unexpected(sqlite_error(db, rc));
  }
  return CachedStatement(this, std::string(sql), Statement(db, raw));
}

void StatementCache::release(std::string sql, Statement stmt) {
  for (const auto& entry : entries_) {
    if (entry.first == sql) return;  // a nested loan of the same text: keep one
  }
  // The front holds the most recently returned statement. Past 16 entries the back one, unused
  // longest, is finalized; a seventeenth distinct text evicts the one released longest ago.
  entries_.emplace_front(std::move(sql), std::move(stmt));
  if (entries_.size() > kCapacity) entries_.pop_back();
}

Result<DbHandle> open_database(const std::string& path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(
      path.c_str(), &raw,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  // The handle is owned before rc is checked, because SQLite can return one even when opening
  // fails and it must still be closed.
  DbHandle db(raw);
  if (rc != SQLITE_OK) {
    // The message is read while the handle is still open; returning then destroys db, which closes
    // it.
    Error error = sqlite_error(raw, rc);
    return std::unexpected(error);
  }
  // Extended codes let callers tell SQLITE_CONSTRAINT_TRIGGER from plain SQLITE_CONSTRAINT, and
  // sqlite_error compares against them.
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return db;
}

Result<void> Connection::exec(const char* sql) {
  return check(db_.get(), sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr));
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(raw);
    return std::unexpected(sqlite_error(db_.get(), rc));
  }
  return Statement(db_.get(), raw);
}

Result<CachedStatement> Connection::prepare_cached(std::string_view sql) {
  return cache_.acquire(db_.get(), sql);
}

Result<Transaction> Transaction::begin(Connection& conn) {
  auto begun = conn.exec("BEGIN IMMEDIATE");
  if (!begun) return std::unexpected(begun.error());
  return Transaction(conn);
}

Transaction::~Transaction() {
  // After some errors SQLite has already rolled back and autocommit is on again, so ROLLBACK is
  // skipped. conn_ is null after a commit or a move.
  if (conn_ != nullptr && !sqlite3_get_autocommit(conn_->db())) {
    (void)conn_->exec("ROLLBACK");
  }
}

Result<void> Transaction::commit() {
  assert(conn_ != nullptr);
  auto done = conn_->exec("COMMIT");
  // After a failed COMMIT conn_ stays set, so the destructor still rolls back.
  if (done) conn_ = nullptr;
  return done;
}

}  // namespace vorn::store::detail
