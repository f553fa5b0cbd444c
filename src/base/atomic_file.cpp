#include "base/atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <string>
#include <system_error>

#include "base/fd.h"
#include "base/strings.h"

namespace vorn {

namespace {

namespace fs = std::filesystem;

// Follows symbolic links from `path` to the file they name (which need not exist).
Result<fs::path> final_target(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const fs::path next = fs::read_symlink(path, ec);
    if (ec) return std::unexpected(io_error(ec.value(), str_cat("readlink ", path.string())));
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return std::unexpected(io_error(ELOOP, str_cat("resolve ", path.string())));
}

// ".NAME.PID.N.tmp": the writing process is in the name, so a later save can
// tell a file whose writer was killed from one still being written.
std::string temporary_name(const std::string& target_name, pid_t pid, unsigned n) {
  return str_cat(".", target_name, ".", pid, ".", n, ".tmp");
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's pid of a temporary file of `target_name`, or 0 when `name` is not one.
pid_t writer_of(std::string_view name, const std::string& target_name) {
  const std::string prefix = str_cat(".", target_name, ".");
  if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return 0;
  name.remove_prefix(prefix.size());
  name.remove_suffix(4);
  const auto dot = name.find('.');
  if (dot == std::string_view::npos || !all_digits(name.substr(0, dot)) ||
      !all_digits(name.substr(dot + 1))) {
    return 0;
  }
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + dot, pid);
  return ec == std::errc() && end == name.data() + dot ? pid : 0;
}

void remove_stale_temporaries(const fs::path& target) {
  const std::string target_name = target.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const pid_t pid = writer_of(it->path().filename().string(), target_name);
    if (pid <= 0 || pid == getpid()) continue;
    if (kill(pid, 0) != 0 && errno == ESRCH) ::unlink(it->path().c_str());
  }
}

}  // namespace

Result<void> replace_file(const fs::path& path, std::string_view bytes, mode_t new_file_mode) {
  auto target = final_target(path);
  if (!target) return std::unexpected(target.error());
  // Refuse where rewriting the file itself would be refused.
  if (access(target->c_str(), W_OK) != 0 && errno != ENOENT) {
    return std::unexpected(io_error(errno, str_cat("write ", target->string())));
  }
  remove_stale_temporaries(*target);

  static std::atomic<unsigned> counter{0};
  const std::string target_name = target->filename().string();
  fs::path temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    temp = target->parent_path() / temporary_name(target_name, getpid(), counter++);
    fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode));
    if (!fd && errno != EEXIST) {
      return std::unexpected(io_error(errno, str_cat("create ", temp.string())));
    }
  }
  if (!fd) return std::unexpected(io_error(EEXIST, str_cat("create ", temp.string())));

  auto fail_and_remove = [&temp](Error e) -> Result<void> {
    ::unlink(temp.c_str());
    return std::unexpected(std::move(e));
  };
  struct stat st {};
  if (::stat(target->c_str(), &st) == 0) (void)fchmod(fd.get(), st.st_mode & 07777);
  if (auto w = write_all(fd.get(), bytes); !w) return fail_and_remove(w.error());
  if (fsync(fd.get()) != 0) return fail_and_remove(io_error(errno, "fsync"));
  if (::close(fd.release()) != 0) return fail_and_remove(io_error(errno, "close"));
  if (::rename(temp.c_str(), target->c_str()) != 0) {
    return fail_and_remove(io_error(errno, str_cat("rename to ", target->string())));
  }
  // Make the rename itself durable; the new content is in place either way.
  if (UniqueFd dir(::open(target->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      dir) {
    (void)fsync(dir.get());
  }
  return {};
}

}  // namespace vorn
