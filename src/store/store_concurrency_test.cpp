// The store beside other writers: real processes on one real database.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/fd.h"
#include "base/strings.h"
#include "base/testing/test_env.h"
#include "store/store_fixture.h"

namespace vorn::store {
namespace {

namespace fs = std::filesystem;
using testing::RawDb;

// Runs `body` in a child process whose exit status is its result (0: all went well).
pid_t spawn(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int status = body();
    std::fflush(stderr);
    _exit(status);
  }
  return pid;
}

// The exit status of `pid`, or -1 when it did not exit normally.
int wait_for(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int complain(const std::string& what) {
  std::fprintf(stderr, "[pid %d] %s\n", getpid(), what.c_str());
  return 1;
}

// A raw connection of the child's own, for what the store does not offer.
class ChildDb {
 public:
  ChildDb() {
    sqlite3_open_v2((data_dir() / "vorn.db").c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~ChildDb() { sqlite3_close_v2(db_); }
  ChildDb(const ChildDb&) = delete;
  ChildDb& operator=(const ChildDb&) = delete;

  // Empty on success, else the message.
  std::string exec(const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    std::string message = rc == SQLITE_OK ? "" : str_cat(sql, ": ", err ? err : sqlite3_errstr(rc));
    sqlite3_free(err);
    return message;
  }
  int64_t count(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      n = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return n;
  }

 private:
  sqlite3* db_ = nullptr;
};

constexpr const char kIntegrityCheck[] =
    "INSERT INTO items_fts(items_fts) VALUES('integrity-check')";

std::string capture_text(int writer, int n) {
  return str_cat("captured by writer ", writer, " number ", n, " w", writer, "x", n, "z");
}

// Files one capture the way the capture path does: its own open, the
// newest-text check, the insert, the close.
Result<void> capture(const std::string& text) {
  auto store = store_open();
  if (!store) return std::unexpected(store.error());
  auto newest = last_item_text_checked(*store);
  if (!newest) return std::unexpected(newest.error());
  if (*newest == text) return {};
  return add_captured_item(*store, text, "clipped", std::string("Editor"),
                           std::string("https://example.invalid/"), std::string("A page"));
}

TEST(StoreBesideWriters, CapturesOpensAndSearchesAtOnceLoseAndHideNothing) {
  constexpr int kWriters = 3;
  constexpr int kCaptures = 60;
  constexpr int kReaders = 2;
  constexpr int kAnchors = 10;
  {
    auto store = store_open();
    ASSERT_TRUE(store) << store.error().message;
    for (int i = 0; i < kAnchors; ++i) {
      ASSERT_TRUE(add_item(*store, str_cat("anchor", i, " always here"), "notes"));
    }
  }
  const fs::path reports = vorn::testing::make_temp_dir("reports");
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    children.push_back(spawn([w, &reports] {
      std::string filed;
      int failures = 0;
      for (int n = 0; n < kCaptures; ++n) {
        const std::string text = capture_text(w, n);
        if (auto r = capture(text); !r) {
          failures += complain(str_cat("capture failed: ", r.error().message));
        } else {
          filed += text + "\n";
        }
      }
      vorn::testing::write_file(reports / str_cat("writer", w), filed);
      return failures == 0 ? 0 : 1;
    }));
  }
  for (int r = 0; r < kReaders; ++r) {
    children.push_back(spawn([r] {
      int failures = 0;
      for (int n = 0; n < kCaptures; ++n) {
        auto store = store_open();
        if (!store) {
          failures += complain(str_cat("open failed: ", store.error().message));
          continue;
        }
        const std::string anchor = str_cat("anchor", (n + r) % kAnchors);
        auto found = list_items(*store, {.search = anchor});
        if (!found || found->size() != 1) failures += complain("search missed " + anchor);
        ChildDb db;
        // One read transaction: the index and the notes always agree.
        (void)db.exec("BEGIN");
        const int64_t indexed = db.count("SELECT count(*) FROM items_fts_docsize");
        const int64_t notes = db.count("SELECT count(*) FROM items");
        (void)db.exec("COMMIT");
        if (indexed != notes) failures += complain(str_cat(indexed, " indexed, ", notes, " notes"));
        if (n % 10 == 0) {
          if (auto e = db.exec(kIntegrityCheck); !e.empty()) failures += complain(e);
        }
      }
      return failures == 0 ? 0 : 1;
    }));
  }
  for (pid_t child : children) EXPECT_EQ(wait_for(child), 0) << "see the child's output above";

  RawDb db;
  db.exec(kIntegrityCheck);
  EXPECT_EQ(db.value("SELECT count(*) FROM items_fts_docsize"),
            db.value("SELECT count(*) FROM items"));
  auto store = store_open();
  ASSERT_TRUE(store) << store.error().message;
  for (int w = 0; w < kWriters; ++w) {
    const std::string filed = vorn::testing::read_file(reports / str_cat("writer", w));
    EXPECT_EQ(std::count(filed.begin(), filed.end(), '\n'), kCaptures);
    for (int n = 0; n < kCaptures; ++n) {
      const std::string marker = str_cat("w", w, "x", n, "z");
      auto found = list_items(*store, {.search = marker});
      ASSERT_TRUE(found);
      ASSERT_EQ(found->size(), 1u) << marker;
      EXPECT_EQ(item_text(*store, (*found)[0].id), capture_text(w, n));
    }
  }
}

// Holds child processes at pass() until the parent lets them through, and
// tells the parent when they have all arrived. Bytes, not end-of-file, carry
// both signals, since later children inherit the pipes too.
class Gate {
 public:
  Gate() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    arrived_read_.reset(fds[0]);
    arrived_write_.reset(fds[1]);
    EXPECT_EQ(pipe(fds), 0);
    go_read_.reset(fds[0]);
    go_write_.reset(fds[1]);
  }
  // In a child: says it is here, then waits for the parent's word.
  void pass() {
    (void)write_all(arrived_write_.get(), "A");
    char byte;
    (void)read(go_read_.get(), &byte, 1);
  }
  // In the parent: waits until `children` have arrived.
  void await(int children) {
    for (char byte; children > 0 && read(arrived_read_.get(), &byte, 1) == 1;) --children;
  }
  // In the parent: lets `children` through at once.
  void open(int children) { (void)write_all(go_write_.get(), std::string(children, 'G')); }

 private:
  UniqueFd arrived_read_, arrived_write_, go_read_, go_write_;
};

// A peer process holding the write lock: it signals once it holds it, then
// keeps it for `hold` (or until it is killed, when `hold` is zero).
class LockHolder {
 public:
  explicit LockHolder(std::chrono::milliseconds hold) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    pid_ = spawn([&] {
      read_end.reset();
      ChildDb db;
      if (auto e = db.exec("BEGIN IMMEDIATE; INSERT INTO items (text, created_at) "
                           "VALUES ('from the lock holder', '2026-01-01T00:00:00+00:00');");
          !e.empty()) {
        return complain(e);
      }
      (void)write_all(write_end.get(), "L");
      if (hold.count() == 0) pause();
      std::this_thread::sleep_for(hold);  // the peer's hold is what is under test
      return db.exec("COMMIT").empty() ? 0 : 1;
    });
    write_end.reset();
    char byte = 0;
    EXPECT_EQ(read(read_end.get(), &byte, 1), 1) << "the holder never took the lock";
  }
  ~LockHolder() {
    if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
  }
  int finish() { return wait_for(std::exchange(pid_, 0)); }

 private:
  pid_t pid_ = 0;
};

TEST(StoreBesideWriters, WritesWaitForALockHeldWithinTheBusyTimeOut) {
  {
    auto store = store_open();
    ASSERT_TRUE(store) << store.error().message;
    ASSERT_TRUE(add_item(*store, "stored already", "notes"));
    ASSERT_TRUE(add_item(*store, "to delete", "notes"));
  }
  const std::function<Result<void>(Store&)> writes[] = {
      [](Store& store) -> Result<void> {
        // A batch that reads a stored text before its first insert.
        const ImportNote batch[] = {{"stored already", "notes"}, {"imported", "notes"}};
        auto imported = import_notes(store, batch);
        if (!imported) return std::unexpected(imported.error());
        if (*imported != 1) return fail(ErrorKind::sqlite, 0, "wrong import count");
        return {};
      },
      [](Store& store) { return delete_item_forever(store, 2); },
      [](Store& store) { return add_captured_item(store, "captured", "clipped", {}, {}, {}); },
  };
  // Each writer opens its store first and writes only once the lock is held.
  Gate gate;
  std::vector<pid_t> children;
  for (const auto& write : writes) {
    children.push_back(spawn([&write, &gate] {
      auto store = store_open();
      if (!store) return complain("open failed: " + store.error().message);
      gate.pass();
      auto written = write(*store);
      return written ? 0 : complain("write failed: " + written.error().message);
    }));
  }
  gate.await(static_cast<int>(children.size()));
  LockHolder holder(std::chrono::milliseconds(1500));
  gate.open(static_cast<int>(children.size()));
  for (pid_t child : children) EXPECT_EQ(wait_for(child), 0) << "see the child's output above";
  EXPECT_EQ(holder.finish(), 0);
  RawDb db;
  EXPECT_EQ(db.rows("SELECT text FROM items ORDER BY text"),
            (std::vector<std::vector<std::string>>{
                {"captured"}, {"from the lock holder"}, {"imported"}, {"stored already"}}));
}

TEST(StoreBesideWriters, AWriteBesideALockHeldTooLongFailsBusyAfterTheTimeOut) {
  auto store = store_open();
  ASSERT_TRUE(store) << store.error().message;
  ASSERT_TRUE(add_item(*store, "stored already", "notes"));
  LockHolder holder(std::chrono::milliseconds(0));
  const auto start = std::chrono::steady_clock::now();
  const ImportNote batch[] = {{"stored already", "notes"}, {"imported", "notes"}};
  auto imported = import_notes(*store, batch);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().native & 0xFF, SQLITE_BUSY) << imported.error().message;
  // Coarse bounds: the busy time-out is the behaviour under test.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  EXPECT_LT(waited, std::chrono::seconds(15));
}

TEST(StoreBesideWriters, ThreeFirstStartsAtOnceAllSucceed) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::error_code ec;
    fs::remove_all(data_dir(), ec);
    Gate gate;
    std::vector<pid_t> children;
    for (int start = 0; start < 3; ++start) {
      children.push_back(spawn([&gate, start] {
        gate.pass();
        auto store = store_open();
        if (!store) return complain("open failed: " + store.error().message);
        auto added = add_item(*store, str_cat("first start ", start), "notes");
        return added ? 0 : complain("insert failed: " + added.error().message);
      }));
    }
    gate.await(3);
    gate.open(3);
    for (pid_t child : children) EXPECT_EQ(wait_for(child), 0) << "see the child's output above";
    RawDb db;
    EXPECT_EQ(db.value("SELECT count(*) FROM items"), "3");
    EXPECT_EQ(db.value("PRAGMA user_version"), "1");
    db.exec(kIntegrityCheck);
  }
}

}  // namespace
}  // namespace vorn::store
