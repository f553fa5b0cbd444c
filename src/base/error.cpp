#include "base/error.h"

#include <cstring>

#include "base/strings.h"

namespace vorn {

// The message is what was being done, then ": " and strerror's text for err.
Error io_error(int err, std::string_view what) {
  return Error{ErrorKind::io, err, str_cat(what, ": ", std::strerror(err))};
}

const char* error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::io:
      return "io";
    case ErrorKind::sqlite:
      return "sqlite";
    case ErrorKind::parse:
      return "parse";
    case ErrorKind::invalid:
      return "invalid";
    case ErrorKind::not_found:
      return "not_found";
    case ErrorKind::process:
      return "process";
    case ErrorKind::timeout:
      return "timeout";
  }
  // Reached only for a value outside the enum's named kinds.
  return "unknown";
}

}  // namespace vorn
