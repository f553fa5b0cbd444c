#pragma once
// Internal: RAII owners for SQLite handles, the statement cache, transactions.
// Only the store's own .cpp files include this header.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/time.h"

namespace vorn::store::detail {

// The Error for SQLite result `rc` on `db` (its message, or the code's text).
[[nodiscard]] Error sqlite_error(sqlite3* db, int rc);

class ListBlocks;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

// One prepared statement. Columns are read strictly by type: a NULL or a value
// of another storage class is an error, as the store's readers expect.
class Statement final {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  [[nodiscard]] bool valid() const { return stmt_ != nullptr; }

  [[nodiscard]] Result<void> bind(int index, int64_t value);
  [[nodiscard]] Result<void> bind(int index, std::string_view text);
  [[nodiscard]] Result<void> bind_null(int index);
  [[nodiscard]] Result<void> bind(int index, const std::optional<std::string>& text);

  // true: a row is ready; false: the statement is done.
  [[nodiscard]] Result<bool> step();
  // Steps to the end, expecting no rows of interest.
  [[nodiscard]] Result<void> run();

  [[nodiscard]] Result<int64_t> int_column(int index) const;
  [[nodiscard]] Result<std::string_view> text_column(int index) const;
  [[nodiscard]] Result<std::optional<std::string_view>> optional_text_column(int index) const;

  // Ends the current execution and forgets the bound values.
  void reset();

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> stmt_;
};

class StatementCache;

// A statement on loan from the cache: reset, its bindings cleared and handed
// back when the loan ends, so no read transaction outlives its use.
class CachedStatement final {
 public:
  CachedStatement(StatementCache* cache, std::string sql, Statement stmt)
      : cache_(cache), sql_(std::move(sql)), stmt_(std::move(stmt)) {}
  CachedStatement(CachedStatement&& other) noexcept
      : cache_(std::exchange(other.cache_, nullptr)),
        sql_(std::move(other.sql_)),
        stmt_(std::move(other.stmt_)) {}
  CachedStatement& operator=(CachedStatement&&) = delete;
  ~CachedStatement();

  Statement& operator*() { return stmt_; }
  Statement* operator->() { return &stmt_; }

 private:
  StatementCache* cache_;
  std::string sql_;
  Statement stmt_;
};

// Prepared statements keyed by their SQL text, least recently used evicted first.
class StatementCache final {
 public:
  static constexpr std::size_t kCapacity = 16;

  // A statement for `sql`, from the cache or freshly prepared.
  [[nodiscard]] Result<CachedStatement> acquire(sqlite3* db, std::string_view sql);
  // Takes a statement back after a loan.
  void release(std::string sql, Statement stmt);
  void clear() { entries_.clear(); }

 private:
  std::list<std::pair<std::string, Statement>> entries_;  // most recently used first
};

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

// How long a statement that meets another connection's lock waits for it.
inline constexpr int kBusyTimeoutMs = 5000;

// Opens `path` read-write, creating it, with URI names and no per-connection
// mutex, extended result codes on and the busy time-out.
[[nodiscard]] Result<DbHandle> open_database(const std::string& path);

// One open connection of the note store.
class Connection final {
 public:
  Connection(DbHandle db, const Clock& clock, std::filesystem::path data_dir = {})
      : db_(std::move(db)), clock_(&clock), data_dir_(std::move(data_dir)) {}
  ~Connection() { cache_.clear(); }  // statements go before the connection

  [[nodiscard]] sqlite3* db() const { return db_.get(); }
  [[nodiscard]] const Clock& clock() const { return *clock_; }
  // The data directory the database lives in.
  [[nodiscard]] const std::filesystem::path& data_dir() const { return data_dir_; }

  // Runs a batch of statements.
  [[nodiscard]] Result<void> exec(const char* sql);
  [[nodiscard]] Result<Statement> prepare(std::string_view sql);
  [[nodiscard]] Result<CachedStatement> prepare_cached(std::string_view sql);
  [[nodiscard]] int64_t changes() const { return sqlite3_changes64(db_.get()); }

  // Rows of the previous note list, to size the next one's buffer in one step.
  std::size_t list_size_hint = 0;
  // Text blocks of dead note lists, for the next one (made by the first list).
  std::shared_ptr<ListBlocks> list_blocks;

 private:
  DbHandle db_;
  const Clock* clock_;
  std::filesystem::path data_dir_;
  StatementCache cache_;
};

// A write transaction, rolled back unless committed. It begins with
// "BEGIN IMMEDIATE", so it takes the write lock at once and waits the busy
// time-out for it there: a deferred one that has read first would fail at its
// first write without waiting.
class Transaction final {
 public:
  [[nodiscard]] static Result<Transaction> begin(Connection& conn);
  Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  [[nodiscard]] Result<void> commit();

 private:
  explicit Transaction(Connection& conn) : conn_(&conn) {}
  Connection* conn_;
};

}  // namespace vorn::store::detail
