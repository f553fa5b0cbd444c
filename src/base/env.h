#pragma once
// Reading the process environment.

#include <optional>
#include <string>

namespace vorn {

// The value of environment variable `name`; absent when it is unset or its
// value is not valid UTF-8. Not safe against a concurrent setenv.
[[nodiscard]] std::optional<std::string> env_get(const char* name);

}  // namespace vorn
