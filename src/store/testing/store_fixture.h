#pragma once
// Test support for the note store: a store on the test's HOME with a manual
// clock, and a second raw connection for arranging and inspecting rows.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/time.h"
#include "store/data_dir.h"
#include "store/store.h"

namespace vorn::store::testing {

// 2026-03-07T09:05:00Z
inline constexpr Timestamp kNow{1772874300, 0};

// A raw SQLite connection to vorn.db, independent of any Store.
class RawDb {
 public:
  RawDb() = default;
  ~RawDb() { sqlite3_close_v2(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  // Runs a batch; fails the test on error.
  void exec(const std::string& sql) {
    open();
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
  }

  // Every row of a query, each column as text ("NULL" for null).
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    open();
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = sqlite3_column_text(stmt, i);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return out;
  }

  // The single value of a one-row, one-column query.
  std::string value(const std::string& sql) {
    auto r = rows(sql);
    return r.empty() || r[0].empty() ? "<none>" : r[0][0];
  }

 private:
  // Opened at first use, so a fixture can hold one before the store exists.
  void open() {
    if (db_ != nullptr) return;
    sqlite3_open_v2((data_dir() / "vorn.db").c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db_, 5000);
  }

  sqlite3* db_ = nullptr;
};

// A fixture with an open Store whose clock stands at kNow.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store_open(clock_);
    ASSERT_TRUE(opened) << opened.error().message;
    store_.emplace(std::move(*opened));
  }

  Store& store() { return *store_; }

  // Adds a note and returns its id.
  int64_t add(const std::string& text, const std::string& section = "notes") {
    EXPECT_TRUE(add_item(store(), text, section));
    return last_item_id(store()).value_or(-1);
  }

  // Reopens the store as an earlier version's database, so the open runs the
  // whole migration again.
  void reopen() {
    store_.reset();
    RawDb().exec("PRAGMA user_version = 0");
    auto opened = store_open(clock_);
    ASSERT_TRUE(opened) << opened.error().message;
    store_.emplace(std::move(*opened));
  }

  // Reopens the store as it stands, as every later open of this version does.
  void reopen_current() {
    store_.reset();
    auto opened = store_open(clock_);
    ASSERT_TRUE(opened) << opened.error().message;
    store_.emplace(std::move(*opened));
  }

  ManualClock clock_{kNow};
  std::optional<Store> store_;
};

}  // namespace vorn::store::testing
