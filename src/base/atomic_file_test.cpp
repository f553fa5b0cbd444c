/*
 * Tests replace_file: which leftover temporary files a later save removes and which it keeps, and
 * how a new or an existing target gets its permission bits.
 */
#include "base/atomic_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/strings.h"
#include "base/testing/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// The pid of a process that has ended and been reaped.
pid_t ended_pid() {
  // The parent reaps the child, so kill(pid, 0) on this pid then fails with ESRCH.
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

TEST(ReplaceFile, AKilledSavesTemporaryFileIsGoneAfterTheNextSave) {
  const fs::path dir = testing::make_temp_dir("files");
  const fs::path target = testing::write_file(dir / "settings.json", "old");
  // The child is killed by the file-size limit halfway through its write.
  const pid_t child = fork();
  if (child == 0) {
    // Core dumps are turned off so that the death by signal writes no core file.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // A 64-byte file-size limit makes the 4096-byte write raise SIGXFSZ after the temporary file
    // exists. Its default action ends the child before the rename.
    const rlimit small{64, 64};
    setrlimit(RLIMIT_FSIZE, &small);
    signal(SIGXFSZ, SIG_DFL);
    (void)replace_file(target, std::string(4096, 'x'));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  // That is settings.json plus the killed child's temporary file.
  ASSERT_EQ(names_in(dir).size(), 2u) << "the killed save left its temporary file";
  EXPECT_EQ(testing::read_file(target), "old");

  // Files that are not a dead writer's temporary file of this target stay.
  const pid_t dead = ended_pid();
  const std::string kept[] = {
      str_cat(".settings.json.", getppid(), ".0.tmp"),  // its writer still runs
      str_cat(".settings.json.", getpid(), ".7.tmp"),   // this process's own
      str_cat(".other.json.", dead, ".0.tmp"),          // another file's
      str_cat(".settings.json.", dead, ".x.tmp"),       // not our pattern
      ".settings.json.bak",
  };
  for (const auto& name : kept) testing::write_file(dir / name, "keep");
  // Matches the pattern with a dead writer, so the next save deletes it along with the killed
  // child's file.
  testing::write_file(dir / str_cat(".settings.json.", dead, ".3.tmp"), "stale");

  ASSERT_TRUE(replace_file(target, "new"));
  EXPECT_EQ(testing::read_file(target), "new");
  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert("settings.json");
  EXPECT_EQ(names_in(dir), expected);
}

TEST(ReplaceFile, ANewFileGetsTheGivenModeAndAnOldOneKeepsItsOwn) {
  const fs::path dir = testing::make_temp_dir("files");
  ASSERT_TRUE(replace_file(dir / "id", "a", 0600));
  EXPECT_EQ(fs::status(dir / "id").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(dir / "id",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The existing file's 0640 bits are copied onto the temporary file with fchmod, so the 0600
  // passed here does not apply.
  ASSERT_TRUE(replace_file(dir / "id", "b", 0600));
  EXPECT_EQ(fs::status(dir / "id").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(testing::read_file(dir / "id"), "b");
}

}  // namespace
}  // namespace vorn
