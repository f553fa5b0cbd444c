/*
 * Turns a bundle folder into a sealed text listing and signs or checks that text with Ed25519.
 * bundle_entries walks the bundle and writes one sorted line per folder, file and link, leaving
 * out the seal and signature files. seal_text puts the format, identifier and team lines in front
 * of that listing, and split_seal takes them apart again. A verifier compares the rest of the text
 * with a fresh bundle_entries listing. sign and verify work on the exact bytes of the seal text,
 * so any change to the header or listing breaks the signature.
 */
#include "seal.h"

#include "links.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "base/fd.h"
#include "base/strings.h"

namespace vorn::seal {

namespace fs = std::filesystem;

namespace {

// Percent-escapes control bytes, space, DEL and '%' as two uppercase hex digits, so a name can
// never break a line or a field. For example "a b%" becomes "a%20b%25". Bytes from 0x80 up pass
// through unchanged.
std::string escape(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c <= 0x20 || c == 0x7f || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Keeps only the permission, setuid, setgid and sticky bits, written as four octal digits: a
// regular file with mode 0100755 gives "0755".
std::string octal_mode(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// Whether a link at `link` (relative to the bundle) with `target` stays inside.
bool link_stays_inside(const fs::path& link, const std::string& target) {
  // This is a text-only check. For link "a/b" with target "../../x", the joined and normalized
  // path is "../x", which starts with "..", so the link is rejected. With target "../c" the result
  // is "c", which is accepted.
  if (target.empty() || target.front() == '/') return false;
  fs::path resolved = (link.parent_path() / target).lexically_normal();
  if (resolved.empty()) return true;
  auto first = *resolved.begin();
  return first != "..";
}

struct EvpPkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct EvpMdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree>;

}  // namespace

Result<std::string> file_sha256(const fs::path& file) {
  // O_NOFOLLOW makes the open fail if the file has been replaced by a link since it was listed,
  // rather than hashing whatever the link points to.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return std::unexpected(io_error(errno, str_cat("open ", file.string())));
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return fail(ErrorKind::invalid, 0, "SHA-256 unavailable");
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    // A read interrupted by a signal is simply retried, and any other read error aborts the hash.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(io_error(errno, str_cat("read ", file.string())));
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  // The digest is returned as lowercase hex, which for SHA-256 is 64 characters.
  return hex_lower({digest, len});
}

Result<std::string> bundle_entries(const fs::path& bundle) {
  struct Entry {
    std::string path;
    std::string line;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  fs::recursive_directory_iterator it(bundle, fs::directory_options::none, ec), end;
  if (ec) return std::unexpected(io_error(ec.value(), str_cat("read ", bundle.string())));
  for (; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(io_error(ec.value(), str_cat("read ", bundle.string())));
    const fs::path rel = it->path().lexically_relative(bundle);
    const std::string rel_text = rel.string();
    // The folder holding the seal files is still listed as a "d" line, which is why sign creates
    // that folder before it builds the listing.
    if (rel_text == kSealFile || rel_text == kSignatureFile) continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) {
      return std::unexpected(io_error(errno, str_cat("stat ", it->path().string())));
    }
    std::string line;
    if (S_ISDIR(st.st_mode)) {
      line = str_cat("d ", octal_mode(st.st_mode), " ", escape(rel_text));
    } else if (S_ISREG(st.st_mode)) {
      auto hash = file_sha256(it->path());
      if (!hash) return std::unexpected(hash.error());
      line = str_cat("f ", octal_mode(st.st_mode), " ", *hash, " ", escape(rel_text));
    } else if (S_ISLNK(st.st_mode)) {
      auto target = fs::read_symlink(it->path(), ec);
      if (ec) return std::unexpected(io_error(ec.value(), str_cat("readlink ", rel_text)));
      // A link has to pass both the lexical check and the on-disk resolution; the second catches
      // targets that step through another link.
      if (!link_stays_inside(rel, target.string()) ||
          !tools::link_resolves_inside(bundle, it->path())) {
        return fail(ErrorKind::invalid, 0, str_cat("link leaves the bundle: ", rel_text));
      }
      // A link line records the link's target text, not a hash of what the link points to.
      line = str_cat("l ", escape(target.string()), " ", escape(rel_text));
    } else {
      return fail(ErrorKind::invalid, 0, str_cat("not a file, folder or link: ", rel_text));
    }
    entries.push_back({rel_text, std::move(line)});
  }
  // Entries are sorted by relative path, so the listing does not depend on the order the directory
  // walk returns them.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.path < b.path; });
  std::string out;
  for (const auto& e : entries) {
    out += e.line;
    out += '\n';
  }
  return out;
}

std::string seal_text(const SealHeader& header, std::string_view entries) {
  return str_cat(kFormatLine, "\nIdentifier=", header.identifier, "\nTeamIdentifier=", header.team,
                 "\n", entries);
}

Result<std::pair<SealHeader, std::string>> split_seal(std::string_view text) {
  std::string_view rest = text;
  // Returns the next line without its newline and advances past it. It returns nothing when no
  // newline remains, so a header line without a newline counts as malformed.
  auto next_line = [&rest]() -> std::optional<std::string_view> {
    auto nl = rest.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    auto line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    return line;
  };
  auto format = next_line();
  auto id = next_line();
  auto team = next_line();
  constexpr std::string_view kId = "Identifier=";
  constexpr std::string_view kTeam = "TeamIdentifier=";
  if (!format || *format != kFormatLine || !id || !id->starts_with(kId) || !team ||
      !team->starts_with(kTeam)) {
    return fail(ErrorKind::parse, 0, "malformed seal");
  }
  SealHeader header{std::string(id->substr(kId.size())), std::string(team->substr(kTeam.size()))};
  // Everything after the three header lines is returned unparsed, for direct comparison with
  // bundle_entries output.
  return std::pair{std::move(header), std::string(rest)};
}

Result<std::string> sign(const fs::path& key_file, std::string_view bytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(key_file.c_str(), "re"), &std::fclose);
  if (!f) return std::unexpected(io_error(errno, str_cat("open ", key_file.string())));
  PkeyPtr key(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    return fail(ErrorKind::invalid, 0, "not an Ed25519 private key");
  }
  MdCtxPtr ctx(EVP_MD_CTX_new());
  size_t len = 0;
  // For Ed25519 no digest is given, and the signature is made in one shot. This first call passes
  // a null buffer only to learn the signature length.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size()) != 1) {
    return fail(ErrorKind::invalid, 0, "signing failed");
  }
  std::string sig(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
    return fail(ErrorKind::invalid, 0, "signing failed");
  }
  // The second call may report a shorter length than the first, so the string is trimmed to it.
  sig.resize(len);
  return sig;
}

bool verify(std::string_view public_key, std::string_view bytes, std::string_view signature) {
  // The key must be exactly the 32 raw Ed25519 public-key bytes; any other length is refused
  // before OpenSSL sees it.
  if (public_key.size() != 32) return false;
  PkeyPtr key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(public_key.data()), 32));
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  // Only a return of exactly 1 counts as valid; both a bad signature and an OpenSSL error give
  // false.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size()) == 1;
}

}  // namespace vorn::seal
