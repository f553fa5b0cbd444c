#pragma once
// The seal of an application bundle: a signed list of every entry in it.
//
// A bundle's seal lives in "_CodeSignature/CodeResources" (the text) and
// "_CodeSignature/CodeResources.sig" (an Ed25519 signature over its exact
// bytes). The text is a format line, "Identifier=…", "TeamIdentifier=…", then
// one line per entry under the bundle (the two seal files excepted), sorted by
// path bytes: "d MODE PATH" for a folder, "f MODE SHA256 PATH" for a file,
// "l TARGET PATH" for a symbolic link. MODE is the permission bits in octal;
// paths and targets escape bytes up to space, DEL and '%' as "%XX". So adding,
// removing or changing any file, mode or link breaks the seal.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vorn::seal {

inline constexpr std::string_view kSealFolder = "_CodeSignature";
inline constexpr std::string_view kSealFile = "_CodeSignature/CodeResources";
inline constexpr std::string_view kSignatureFile = "_CodeSignature/CodeResources.sig";
inline constexpr std::string_view kFormatLine = "vorn-seal 1";

struct SealHeader {
  std::string identifier;
  std::string team;
};

// The entry lines of `bundle` as they stand on disk, links never followed.
// Fails (ErrorKind::invalid) on a device, fifo or socket, and on a link whose
// target is absolute or leads outside the bundle.
[[nodiscard]] Result<std::string> bundle_entries(const std::filesystem::path& bundle);

// The whole seal text: the three header lines, then `entries`.
[[nodiscard]] std::string seal_text(const SealHeader& header, std::string_view entries);

// Splits a seal text into its header and entry lines; ErrorKind::parse when
// the header is malformed.
[[nodiscard]] Result<std::pair<SealHeader, std::string>> split_seal(std::string_view text);

// Ed25519 signature of `bytes` with the private key in PEM file `key_file`.
[[nodiscard]] Result<std::string> sign(const std::filesystem::path& key_file,
                                       std::string_view bytes);

// Whether `signature` is a valid Ed25519 signature of `bytes` under the raw
// 32-byte public key `public_key`.
[[nodiscard]] bool verify(std::string_view public_key, std::string_view bytes,
                          std::string_view signature);

// SHA-256 of a file's content as 64 lower-case hex digits.
[[nodiscard]] Result<std::string> file_sha256(const std::filesystem::path& file);

}  // namespace vorn::seal
