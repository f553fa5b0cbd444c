#pragma once
// Error values returned across module boundaries.
//
// Every operation that can fail returns `Result<T>` (std::expected<T, Error>).
// An Error is a small value: what kind of failure, the native code behind it
// (errno, an SQLite extended result code, an exit status), and a message for
// people. No exceptions cross a module boundary.

#include <expected>
#include <string>
#include <utility>

namespace vorn {

enum class ErrorKind {
  io,         // file system or other OS call; `native` is errno
  sqlite,     // SQLite; `native` is the extended result code
  parse,      // malformed input text
  invalid,    // an argument outside what the operation accepts
  not_found,  // the named thing does not exist
  process,    // a child process failed to start or ended badly
  timeout,    // a wait ran out
};

struct Error {
  ErrorKind kind = ErrorKind::invalid;
  int native = 0;
  std::string message;

  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

// Makes the unexpected side of a Result: `return fail(ErrorKind::io, errno, "...")`.
[[nodiscard]] inline std::unexpected<Error> fail(ErrorKind kind, int native, std::string message) {
  return std::unexpected(Error{kind, native, std::move(message)});
}

// An Error for errno `err` while doing `what` (e.g. "create /x/y").
[[nodiscard]] Error io_error(int err, std::string_view what);

const char* error_kind_name(ErrorKind kind);

}  // namespace vorn
