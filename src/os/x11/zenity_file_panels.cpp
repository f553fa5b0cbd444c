/*
 * Runs each file panel as a separate zenity process on its own thread and hands the parsed answer
 * back through the run loop. ask prunes finished threads, puts the program in front of the
 * arguments and starts a thread that calls run_panel. run_panel spawns the child, reads its whole
 * standard output and waits for it. The mutex guards closing_, the set of live pids and each
 * panel's done flag, so the destructor can kill every running child and no answer is posted once
 * closing has begun.
 */
#include "os/x11/zenity_file_panels.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <mutex>
#include <set>
#include <thread>

#include "base/process.h"

namespace vorn::os {
namespace {

// The answer as zenity prints it: the text before the final line feed, none
// when the panel was not answered.
using RawAnswer = std::optional<std::string>;

class ZenityFilePanels final : public FilePanels {
 public:
  ZenityFilePanels(RunLoop& run_loop, ZenityOptions options)
      : run_loop_(run_loop), options_(std::move(options)) {}
  ~ZenityFilePanels() override;

  void prompt_for_new_path(const std::filesystem::path& folder, std::string_view suggested_name,
                           SavePanelAnswer answer) override {
    // Example: folder /home/u/Documents and name Notes 2024.md give
    // --filename=/home/u/Documents/Notes 2024.md; an empty answer counts as none.
    ask({"--file-selection", "--save", "--confirm-overwrite",
         "--filename=" + (folder / std::string(suggested_name)).string()},
        [answer = std::move(answer)](RawAnswer raw) {
          if (raw && !raw->empty()) return answer(std::filesystem::path(*raw));
          answer(std::nullopt);
        });
  }

  void prompt_for_paths(OpenPanelAnswer answer) override {
    ask({"--file-selection", "--multiple", "--separator=\n"},
        [answer = std::move(answer)](RawAnswer raw) {
          std::vector<std::filesystem::path> paths;
          std::size_t at = 0;
          // Splits on line feeds and skips empty pieces, so "/tmp/a b.txt" and "/tmp/c.png" on two
          // lines give two paths; no raw answer, or only empty lines, answers none.
          while (raw && at < raw->size()) {
            std::size_t end = raw->find('\n', at);
            if (end == std::string::npos) end = raw->size();
            if (end > at) paths.emplace_back(raw->substr(at, end - at));
            at = end + 1;
          }
          if (paths.empty()) return answer(std::nullopt);
          answer(std::move(paths));
        });
  }

 private:
  struct Panel {
    std::thread thread;
    bool done = false;  // guarded by mutex_
  };

  void ask(std::vector<std::string> arguments, std::function<void(RawAnswer)> deliver);
  RawAnswer run_panel(const std::vector<std::string>& argv);

  RunLoop& run_loop_;
  const ZenityOptions options_;
  std::mutex mutex_;
  bool closing_ = false;     // guarded by mutex_
  std::set<pid_t> running_;  // guarded by mutex_
  std::list<Panel> panels_;  // main thread; `done` guarded by mutex_
};

ZenityFilePanels::~ZenityFilePanels() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    // Each zenity leads a process group of its own.
    for (pid_t pid : running_) ::kill(-pid, SIGKILL);
  }
  // Joining happens after the lock is released, so each thread can still take the mutex to set
  // done and see closing_.
  for (Panel& p : panels_) p.thread.join();
}

void ZenityFilePanels::ask(std::vector<std::string> arguments,
                           std::function<void(RawAnswer)> deliver) {
  {
    // Threads of panels already answered are joined here, so none piles up.
    std::lock_guard lock(mutex_);
    // A thread seen done set that flag under this same mutex and holds it until its lambda ends,
    // so joining it here cannot wait on this lock.
    for (auto it = panels_.begin(); it != panels_.end();) {
      if (it->done) {
        it->thread.join();
        it = panels_.erase(it);
      } else {
        ++it;
      }
    }
  }
  arguments.insert(arguments.begin(), options_.program);
  // panels_ is a list, so the reference the thread keeps stays valid while other entries are
  // erased or added.
  Panel& panel = panels_.emplace_back();
  panel.thread = std::thread(
      [this, &panel, argv = std::move(arguments), deliver = std::move(deliver)]() mutable {
        RawAnswer raw = run_panel(argv);
        std::lock_guard lock(mutex_);
        panel.done = true;
        if (closing_) return;
        run_loop_.post([deliver = std::move(deliver), raw = std::move(raw)]() mutable {
          deliver(std::move(raw));
        });
      });
}

RawAnswer ZenityFilePanels::run_panel(const std::vector<std::string>& argv) {
  // Spawning under the lock means the destructor either sets closing_ first and prevents the
  // spawn, or finds the new pid in running_ and kills it.
  Result<Child> child = [&]() -> Result<Child> {
    std::lock_guard lock(mutex_);
    if (closing_) return fail(ErrorKind::process, 0, "the panels are closing");
    auto c = spawn(
        argv, {.stdin_mode = Stdio::null, .stdout_mode = Stdio::pipe, .stderr_mode = Stdio::null});
    if (c) running_.insert(c->pid());
    return c;
  }();
  if (!child) return std::nullopt;  // no zenity
  std::string out;
  char buffer[4096];
  for (;;) {
    // Reads until end of file, retrying reads interrupted by a signal and stopping on any other
    // error.
    const ssize_t n = ::read(child->stdout_pipe().get(), buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  {
    // Out of the list before it is reaped, so its pid is never ended once it could be reused.
    std::lock_guard lock(mutex_);
    running_.erase(child->pid());
  }
  const Result<ExitStatus> status = child->wait();
  if (!status || !status->success()) return std::nullopt;
  // Only one trailing line feed is removed.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

std::unique_ptr<FilePanels> make_zenity_file_panels(RunLoop& run_loop, ZenityOptions options) {
  return std::make_unique<ZenityFilePanels>(run_loop, std::move(options));
}

}  // namespace vorn::os
