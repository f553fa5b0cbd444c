/*
 * Drives claim_instance in the test home against a FakeRunLoop, so reopen runs only when the test
 * runs the posted work. A second start in the same process still counts as a later start, because
 * each start opens the lock file anew and flock conflicts between separate opens. The cases are:
 * repeated starts and the first one quitting, a leftover socket file, a non-folder path, and a
 * peer with a different uid.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "base/testing/matchers.h"
#include "base/testing/test_env.h"
#include "os/fake/fake_desktop.h"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;
using vorn::testing::HasErrorKind;
using vorn::testing::IsOk;

// Returns only the permission bits; a failed lstat fails the test and yields 0.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  // The parent is passed so that claim_instance's "instance" subfolder is folder_ itself.
  Result<InstanceClaim> start(int& reopened) {
    return claim_instance(folder_.parent_path(), run_loop_, [&reopened] { ++reopened; });
  }

  ManualClock clock_;
  os::fake::FakeRunLoop run_loop_{clock_};
  fs::path folder_ = vorn::testing::test_home() / "Library/Application Support/Vorn/instance";
};

TEST_F(SingleInstanceTest, TheFirstStartListensAndEachLaterOneAsksItToReopen) {
  int first_reopened = 0;
  auto first = start(first_reopened);
  ASSERT_THAT(first, IsOk());
  EXPECT_FALSE(first->another_is_running());
  EXPECT_EQ(mode_of(folder_), 0700u);
  EXPECT_EQ(mode_of(folder_ / "vorn.sock"), 0600u);

  // After each later start, the first's counter reaches exactly n. The later start's own callback
  // is never called.
  for (int n = 1; n <= 2; ++n) {
    int later_reopened = 0;
    auto later = start(later_reopened);
    ASSERT_THAT(later, IsOk());
    EXPECT_TRUE(later->another_is_running());
    EXPECT_TRUE(run_loop_.run_posted_until([&] { return first_reopened == n; }));
    EXPECT_EQ(later_reopened, 0);
  }

  // Once the first has quit, the next start is the first again.
  first->listener.reset();
  // Dropping the listener unlinks the socket, and a new start then succeeds as the first, which
  // shows the lock is free again.
  EXPECT_FALSE(fs::exists(folder_ / "vorn.sock"));
  int again = 0;
  auto next = start(again);
  ASSERT_THAT(next, IsOk());
  EXPECT_FALSE(next->another_is_running());
}

// Binding and then closing leaves a socket file that nobody listens on. The 0755 checks that the
// folder is closed again to 0700.
TEST_F(SingleInstanceTest, ASocketLeftByAProgramThatDiedIsReplaced) {
  fs::create_directories(folder_);
  const std::string path = (folder_ / "vorn.sock").string();
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{.sun_family = AF_UNIX};
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the file stays, with nobody listening
  }
  ::chmod(folder_.c_str(), 0755);
  int reopened = 0;
  auto first = start(reopened);
  ASSERT_THAT(first, IsOk());
  EXPECT_FALSE(first->another_is_running());
  EXPECT_EQ(mode_of(folder_), 0700u);

  int unused = 0;
  auto later = start(unused);
  ASSERT_THAT(later, IsOk());
  EXPECT_TRUE(later->another_is_running());
  // The later start reached the replacement socket and got its answer.
  EXPECT_TRUE(run_loop_.run_posted_until([&] { return reopened == 1; }));
}

TEST_F(SingleInstanceTest, AFolderThatIsNotAFolderIsAnError) {
  // A regular file at folder_: mkdir gets EEXIST, then lstat shows a non-directory, which gives
  // io.
  vorn::testing::write_file(folder_, "a file");
  int reopened = 0;
  EXPECT_THAT(start(reopened), HasErrorKind(ErrorKind::io));
}

// Only root can be another user; the folder and socket are opened to others
// here so that the peer check alone is what refuses.
TEST_F(SingleInstanceTest, APeerOfAnotherUserIsNotServed) {
  // setuid to a different uid needs root.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  int reopened = 0;
  auto first = start(reopened);
  ASSERT_THAT(first, IsOk());
  // Opens each directory from folder_ up to the home's parent, so the other uid can reach the
  // socket file.
  for (fs::path p = folder_; p != vorn::testing::test_home().parent_path(); p = p.parent_path()) {
    ::chmod(p.c_str(), 0755);
  }
  const std::string path = (folder_ / "vorn.sock").string();
  ::chmod(path.c_str(), 0666);
  sockaddr_un address{.sun_family = AF_UNIX};
  std::strcpy(address.sun_path, path.c_str());

  // Child exit codes: 2 means setuid failed, 3 means connect failed, 1 means an answer came, 0
  // means no answer or a send refused because the listener closed. The parent expects 0.
  const pid_t child = ::fork();
  if (child == 0) {
    // Only system calls from here: other threads may hold locks.
    if (::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    // The listener may have closed the connection already.
    if (::send(fd, "reopen\n", 7, MSG_NOSIGNAL) != 7) ::_exit(0);
    pollfd p{.fd = fd, .events = POLLIN};
    char reply[4] = {};
    // Waits up to 3000 ms. A connection closed without an answer is readable but reads 0 bytes, so
    // it does not count as answered.
    const bool answered = ::poll(&p, 1, 3000) > 0 && ::read(fd, reply, sizeof reply) > 0;
    ::_exit(answered ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: it was answered";
  // Runs whatever the listener posted; a count of 0 shows that no reopen was queued.
  run_loop_.run_posted();
  EXPECT_EQ(reopened, 0);
}

}  // namespace
}  // namespace vorn::platform
