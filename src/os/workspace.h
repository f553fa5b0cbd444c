#pragma once
// The workspace: which application is in front, and opening URLs.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace vorn::os {

// An application as the workspace reports it. Names are raw bytes (callers
// decode leniently); each may be missing.
struct RunningApp {
  std::optional<std::string> name;       // the localized name (X11: WM_CLASS class)
  std::optional<std::string> bundle_id;  // the bundle identifier (X11: WM_CLASS instance)
  pid_t pid = 0;                         // 0 when unknown
  friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

class Workspace {
 public:
  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  virtual ~Workspace() = default;

  // The application in front; none when there is none (or it cannot be told).
  [[nodiscard]] virtual std::optional<RunningApp> frontmost() const = 0;
  // Hands `url` to the desktop's opener without checking it; false when
  // nothing could take it.
  virtual bool open_url(std::string_view url) = 0;
};

}  // namespace vorn::os
