#pragma once
// Internal: the SQL texts of the note store, exactly as they are sent.
// The statement cache keys on these texts, so each has one definition.

namespace vorn::store::detail {

// The connection's journal settings, run on every open before its transaction
// (the journal mode cannot change inside one).
inline constexpr const char kJournalPragmas[] = R"sql(PRAGMA journal_mode = WAL;
             PRAGMA synchronous = NORMAL;)sql";

// The tables, the early 'inbox' rename and the indexes, run inside the open's
// transaction on a database that has not recorded them.
inline constexpr const char kSchemaBatch[] = R"sql(CREATE TABLE IF NOT EXISTS items (
                id INTEGER PRIMARY KEY,
                text TEXT NOT NULL,
                section TEXT NOT NULL DEFAULT 'notes',
                done INTEGER NOT NULL DEFAULT 0,
                created_at TEXT NOT NULL,
                done_at TEXT
            );
            CREATE TABLE IF NOT EXISTS attachments (
                id INTEGER PRIMARY KEY,
                item_id INTEGER NOT NULL,
                path TEXT NOT NULL
            );
            -- Soft delete: notes go to the trash, not to nothing.
            -- (added in a later version; the ALTERs below are guarded)
            -- User-created categories; sections found on items that are
            -- not listed here render with the default icon.
            CREATE TABLE IF NOT EXISTS folders (
                name TEXT PRIMARY KEY,
                icon TEXT NOT NULL DEFAULT 'folder'
            );
            -- The clipper's captures live in 'clipped' (renamed from the
            -- early 'inbox').
            UPDATE items SET section = 'clipped' WHERE section = 'inbox';
            -- The list's sort/filter path: id order within done-ness.
            CREATE INDEX IF NOT EXISTS items_done_id ON items(done, id);
            CREATE INDEX IF NOT EXISTS attachments_item ON attachments(item_id);)sql";

inline constexpr const char kRebuildBatch[] = R"sql(DROP TRIGGER IF EXISTS items_ai;
                 DROP TRIGGER IF EXISTS items_ad;
                 DROP TRIGGER IF EXISTS items_au;
                 DROP TABLE IF EXISTS items_fts;
                 CREATE VIRTUAL TABLE items_fts USING fts5(text, source);)sql";

inline constexpr const char kTriggersBatch[] =
    R"sql(CREATE TRIGGER IF NOT EXISTS items_ai AFTER INSERT ON items BEGIN
                INSERT INTO items_fts(rowid, text, source)
                VALUES (new.id, new.text,
                        coalesce(new.source_app, '') || ' ' ||
                        coalesce(new.source_title, '') || ' ' ||
                        coalesce(new.source_url, ''));
            END;
            CREATE TRIGGER IF NOT EXISTS items_ad AFTER DELETE ON items BEGIN
                DELETE FROM items_fts WHERE rowid = old.id;
            END;
            CREATE TRIGGER IF NOT EXISTS items_au AFTER UPDATE ON items BEGIN
                DELETE FROM items_fts WHERE rowid = new.id;
                INSERT INTO items_fts(rowid, text, source)
                VALUES (new.id, new.text,
                        coalesce(new.source_app, '') || ' ' ||
                        coalesce(new.source_title, '') || ' ' ||
                        coalesce(new.source_url, ''));
            END;)sql";

inline constexpr const char kReindexBatch[] = R"sql(DELETE FROM items_fts;
                 INSERT INTO items_fts(rowid, text, source)
                 SELECT id, text,
                        coalesce(source_app, '') || ' ' ||
                        coalesce(source_title, '') || ' ' ||
                        coalesce(source_url, '')
                 FROM items;)sql";

// The plain listing's columns and filters, shared by its two orders so that
// the newest rows are always the tail of the whole list.
#define VORN_PLAIN_LIST_ROWS                                          \
  "SELECT id, substr(text, 1, ?1), section, done, created_at, pinned" \
  " FROM items"                                                       \
  " WHERE (?2 IS NULL OR done = ?2) AND (?3 IS NULL OR section = ?3)" \
  "   AND ((?4 AND deleted_at IS NOT NULL) OR (NOT ?4 AND deleted_at IS NULL))"

inline constexpr const char kPlainListQuery[] = VORN_PLAIN_LIST_ROWS " ORDER BY id ASC";

// kPlainListQuery's last rows, newest first: ?5 of them.
inline constexpr const char kNewestListQuery[] = VORN_PLAIN_LIST_ROWS " ORDER BY id DESC LIMIT ?5";

#undef VORN_PLAIN_LIST_ROWS

inline constexpr const char kSearchListQuery[] =
    R"sql(SELECT i.id, substr(i.text, 1, ?1), i.section, i.done, i.created_at, i.pinned
                 FROM items_fts f
                 JOIN items i ON i.id = f.rowid
                 WHERE f.items_fts MATCH ?2 AND (?3 IS NULL OR i.done = ?3)
                   AND (?4 IS NULL OR i.section = ?4)
                   AND ((?5 AND i.deleted_at IS NOT NULL)
                        OR (NOT ?5 AND i.deleted_at IS NULL))
                 ORDER BY i.id ASC)sql";

inline constexpr const char kCapturedInsert[] =
    R"sql(INSERT INTO items (text, section, created_at, source_app, source_url, source_title)
             VALUES (?1, ?2, ?3, ?4, ?5, ?6))sql";

// The first three lines of the rebuild batch.
inline constexpr const char kDropTriggersBatch[] = R"sql(DROP TRIGGER IF EXISTS items_ai;
                 DROP TRIGGER IF EXISTS items_ad;
                 DROP TRIGGER IF EXISTS items_au;)sql";

}  // namespace vorn::store::detail
