#pragma once
// Facts about the running program and the system it runs on.

#include <optional>
#include <string>

namespace vorn::os {

class SystemInfo {
 public:
  SystemInfo() = default;
  SystemInfo(const SystemInfo&) = delete;
  SystemInfo& operator=(const SystemInfo&) = delete;
  virtual ~SystemInfo() = default;

  // The operating system's version text (raw bytes); none when it gives none.
  [[nodiscard]] virtual std::optional<std::string> os_version_string() const = 0;
};

}  // namespace vorn::os
