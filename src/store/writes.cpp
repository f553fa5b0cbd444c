// Note, folder and attachment writes.

#include <variant>

#include "store/detail/attachment_files.h"
#include "store/detail/sql_texts.h"
#include "store/detail/sqlite.h"
#include "store/store.h"

namespace vorn::store {

namespace {

using detail::Connection;

// A value bound to a statement parameter.
using Param =
    std::variant<int64_t, std::string_view, std::nullopt_t, const std::optional<std::string>*>;

// Binds each value to the next 1-based SQLite parameter, so the list order must match ?1, ?2, and
// so on. It stops at the first failed bind and returns that error. A pointer to an optional binds
// the optional's contents, and the captured-insert test shows an absent one stored as NULL.
Result<void> bind_all(detail::Statement& stmt, std::initializer_list<Param> params) {
  int index = 1;
  for (const Param& p : params) {
    Result<void> r;
    if (auto* i = std::get_if<int64_t>(&p)) {
      r = stmt.bind(index, *i);
    } else if (auto* s = std::get_if<std::string_view>(&p)) {
      r = stmt.bind(index, *s);
    } else if (auto* o = std::get_if<const std::optional<std::string>*>(&p)) {
      r = stmt.bind(index, **o);
    } else {
      r = stmt.bind_null(index);
    }
    if (!r) return r;
    ++index;
  }
  return {};
}

// Prepares `sql`, binds `params` as ?1, ?2, … and runs it to the end.
Result<void> run(Connection& conn, const char* sql, std::initializer_list<Param> params) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto r = bind_all(*stmt, params); !r) return r;
  return stmt->run();
}

// Stamps come from the connection's clock, so a test's manual clock fixes them; at kNow a stamp
// equals format_stored_time(kNow).
std::string now_text(const Connection& conn) {
  return stored_time_now(conn.clock());
}

}  // namespace

Result<void> add_item(Store& store, std::string_view text, std::string_view section) {
  auto& conn = store.connection();
  const std::string now = now_text(conn);
  return run(conn, "INSERT INTO items (text, section, created_at) VALUES (?1, ?2, ?3)",
             {text, section, std::string_view(now)});
}

// The id comes from RETURNING on this same statement, so it stays this insert's id even when
// another connection inserts afterwards. In that test this call gets 2 while last_item_id reports
// 3.
Result<int64_t> add_item_returning_id(Store& store, std::string_view text,
                                      std::string_view section) {
  auto& conn = store.connection();
  const std::string now = now_text(conn);
  auto stmt = conn.prepare(
      "INSERT INTO items (text, section, created_at) VALUES (?1, ?2, ?3) RETURNING id");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto r = bind_all(*stmt, {text, section, std::string_view(now)}); !r) {
    return std::unexpected(r.error());
  }
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return fail(ErrorKind::sqlite, SQLITE_ERROR, "insert gave no row id");
  auto id = stmt->int_column(0);
  if (!id) return id;
  // Runs the insert to its end, which is where it commits.
  if (auto done = stmt->run(); !done) return std::unexpected(done.error());
  return *id;
}

// Binds text, section, the creation time and the three source fields as ?1 to ?6; the test finds
// them in source_app, source_url and source_title.
Result<void> add_captured_item(Store& store, std::string_view text, std::string_view section,
                               const std::optional<std::string>& source_app,
                               const std::optional<std::string>& source_url,
                               const std::optional<std::string>& source_title) {
  auto& conn = store.connection();
  const std::string now = now_text(conn);
  return run(conn, detail::kCapturedInsert,
             {text, section, std::string_view(now), &source_app, &source_url, &source_title});
}

Result<void> update_text(Store& store, int64_t id, std::string_view text) {
  return run(store.connection(), "UPDATE items SET text = ?1 WHERE id = ?2", {text, id});
}

// Done stores 1 and stamps done_at; undone stores 0 and sets done_at to NULL.
Result<void> set_done(Store& store, int64_t id, bool done) {
  auto& conn = store.connection();
  const std::string now = now_text(conn);
  return run(conn, "UPDATE items SET done = ?1, done_at = ?2 WHERE id = ?3",
             {int64_t{done}, done ? Param(std::string_view(now)) : Param(std::nullopt), id});
}

Result<void> set_pinned(Store& store, int64_t id, bool pinned) {
  // The SQL numbers id as ?1, so the list gives id first.
  return run(store.connection(), "UPDATE items SET pinned = ?2 WHERE id = ?1",
             {id, int64_t{pinned}});
}

Result<void> move_to_section(Store& store, int64_t id, std::string_view section) {
  return run(store.connection(), "UPDATE items SET section = ?1 WHERE id = ?2", {section, id});
}

Result<void> trash_item(Store& store, int64_t id) {
  auto& conn = store.connection();
  const std::string now = now_text(conn);
  return run(conn, "UPDATE items SET deleted_at = ?1 WHERE id = ?2", {std::string_view(now), id});
}

Result<void> trash_done_items(Store& store) {
  auto& conn = store.connection();
  const std::string now = now_text(conn);
  // The deleted_at IS NULL guard keeps the original stamp of notes already trashed; it is not
  // moved to now.
  return run(conn, "UPDATE items SET deleted_at = ?1 WHERE done = 1 AND deleted_at IS NULL",
             {std::string_view(now)});
}

Result<void> restore_item(Store& store, int64_t id) {
  return run(store.connection(), "UPDATE items SET deleted_at = NULL WHERE id = ?1", {id});
}

// Reads the attachment paths, then deletes the attachment rows and then the note, all in one
// transaction. Files are touched only after the commit, so any earlier failure leaves rows and
// files as they were. The file step's outcome is not checked.
Result<void> delete_item_forever(Store& store, int64_t id) {
  auto& conn = store.connection();
  std::vector<std::string> paths;
  {
    // Rows go first and together, so a failure leaves the note whole with its files.
    auto tx = detail::Transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    paths = attachments_for(store, id);
    if (auto r = run(conn, "DELETE FROM attachments WHERE item_id = ?1", {id}); !r) return r;
    if (auto r = run(conn, "DELETE FROM items WHERE id = ?1", {id}); !r) return r;
    if (auto r = tx->commit(); !r) return r;
  }
  // The tests show that only files under the data directory that no remaining row names are
  // removed. Shared or outside files survive, and a missing file is no error.
  detail::delete_unreferenced_files(conn, paths);
  return {};
}

Result<void> empty_trash(Store& store) {
  // The ids are gathered first, and the SELECT statement closes at the end of its scope before any
  // deletion runs.
  std::vector<int64_t> ids;
  {
    auto stmt = store.connection().prepare("SELECT id FROM items WHERE deleted_at IS NOT NULL");
    if (!stmt) return std::unexpected(stmt.error());
    for (auto row = stmt->step(); row && *row; row = stmt->step()) {
      if (auto id = stmt->int_column(0)) ids.push_back(*id);
    }
  }
  // Each note is deleted in its own transaction, and the first failure stops the loop. Notes
  // deleted before that failure stay deleted.
  for (int64_t id : ids) {
    if (auto r = delete_item_forever(store, id); !r) return r;
  }
  return {};
}

// INSERT OR REPLACE removes the row that clashes on name and inserts a new one, so a re-upserted
// folder gets a new rowid and sorts last.
Result<void> upsert_folder(Store& store, std::string_view name, std::string_view icon) {
  return run(store.connection(), "INSERT OR REPLACE INTO folders (name, icon) VALUES (?1, ?2)",
             {name, icon});
}

Result<int64_t> delete_folder(Store& store, std::string_view name, std::string_view target) {
  auto& conn = store.connection();
  // Moves every note in the category, trashed ones included, even when no folder row exists. The
  // count is read from changes() right after this update.
  if (auto r = run(conn, "UPDATE items SET section = ?2 WHERE section = ?1", {name, target}); !r) {
    return std::unexpected(r.error());
  }
  const int64_t moved = conn.changes();
  // No transaction joins the two statements, so a failure here leaves the notes already moved.
  if (auto r = run(conn, "DELETE FROM folders WHERE name = ?1", {name}); !r) {
    return std::unexpected(r.error());
  }
  return moved;
}

Result<void> add_attachment(Store& store, int64_t id, std::string_view path) {
  return run(store.connection(), "INSERT INTO attachments (item_id, path) VALUES (?1, ?2)",
             {id, path});
}

Result<void> remove_attachment(Store& store, int64_t id, std::string_view path) {
  auto& conn = store.connection();
  if (auto r = run(conn, "DELETE FROM attachments WHERE item_id = ?1 AND path = ?2", {id, path});
      !r) {
    return r;
  }
  // changes() is zero when no row matched that note and path, so a file the note never named is
  // left in place.
  if (conn.changes() > 0) detail::delete_unreferenced_files(conn, {std::string(path)});
  return {};
}

}  // namespace vorn::store
