#include "platform/capture_log.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "base/env.h"
#include "base/fd.h"
#include "store/data_dir.h"

namespace vorn::platform {

void capture_log(std::string_view message) {
  capture_log(message, system_clock());
}

void capture_log(std::string_view message, const Clock& clock) {
  // data_dir() would stop the program on an empty HOME; a log line never may.
  const auto home = env_get("HOME");
  if (!home || home->empty()) return;
  const auto path = store::data_dir() / "capture.log";
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) return;

  std::string line = format_civil_time(local_civil_time(clock.now()), "%H:%M:%S%.3f");
  line.reserve(line.size() + message.size() + 2);
  line.push_back(' ');
  line.append(message);
  line.push_back('\n');
  // One write to an O_APPEND descriptor lands whole at the end of the file.
  while (::write(fd.get(), line.data(), line.size()) < 0 && errno == EINTR) {
  }
}

}  // namespace vorn::platform
