// vorn-codesign: seals application bundles and checks their seals.
//
//   vorn-codesign --verify --deep --strict BUNDLE
//       exit 0 only when the bundle's seal is signed by the trusted key and
//       lists exactly what is on disk (names, kinds, modes, contents, links).
//   vorn-codesign -dv --verbose=4 BUNDLE
//       prints the seal's Executable, Identifier, Format and TeamIdentifier
//       lines on standard error, without checking the signature.
//   vorn-codesign --sign KEY.pem --identifier ID --team TEAM BUNDLE
//       writes the seal, signed with the Ed25519 private key in KEY.pem.
//
// The trusted public key is fixed when the program is built.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fd.h"
#include "base/strings.h"
#include "seal.h"

namespace fs = std::filesystem;
using namespace vorn;

namespace {

int usage() {
  std::fputs(
      "usage: vorn-codesign --verify --deep --strict BUNDLE\n"
      "       vorn-codesign -dv --verbose=4 BUNDLE\n"
      "       vorn-codesign --sign KEY.pem --identifier ID --team TEAM BUNDLE\n",
      stderr);
  return 2;
}

int failure(const std::string& bundle, std::string_view what) {
  std::fprintf(stderr, "%s: %.*s\n", bundle.c_str(), static_cast<int>(what.size()), what.data());
  return 1;
}

std::string trusted_key() {
  constexpr std::string_view hex = VORN_TRUSTED_KEY_HEX;
  std::string key;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    key += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return key;
}

bool is_real_directory(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads a seal file, refusing links so the seal cannot be borrowed from elsewhere.
std::optional<std::string> read_seal_file(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::error_code ec;
  UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return std::nullopt;
  auto bytes = read_all(fd.get());
  if (!bytes) return std::nullopt;
  return *bytes;
}

int verify(const std::string& bundle) {
  if (!is_real_directory(bundle)) return failure(bundle, "not an app bundle");
  auto text = read_seal_file(fs::path(bundle) / seal::kSealFile);
  auto sig = read_seal_file(fs::path(bundle) / seal::kSignatureFile);
  if (!text || !sig) return failure(bundle, "code object is not signed at all");
  if (!seal::verify(trusted_key(), *text, *sig)) {
    return failure(bundle, "invalid signature (code or signature have been modified)");
  }
  auto parts = seal::split_seal(*text);
  if (!parts) return failure(bundle, "invalid signature (code or signature have been modified)");
  auto on_disk = seal::bundle_entries(bundle);
  if (!on_disk) return failure(bundle, on_disk.error().message);
  if (*on_disk != parts->second) return failure(bundle, "a sealed resource is missing or invalid");
  std::fprintf(stderr, "%s: valid on disk\n%s: satisfies its Designated Requirement\n",
               bundle.c_str(), bundle.c_str());
  return 0;
}

int display(const std::string& bundle) {
  auto text = read_seal_file(fs::path(bundle) / seal::kSealFile);
  if (!text) return failure(bundle, "code object is not signed at all");
  auto parts = seal::split_seal(*text);
  if (!parts) return failure(bundle, "code object is not signed at all");
  std::fprintf(stderr, "Executable=%s\nIdentifier=%s\nFormat=app bundle\nTeamIdentifier=%s\n",
               (fs::path(bundle) / "bin" / "vorn").c_str(), parts->first.identifier.c_str(),
               parts->first.team.c_str());
  return 0;
}

int sign(const std::string& key, const std::string& identifier, const std::string& team,
         const std::string& bundle) {
  if (identifier.find('\n') != std::string::npos || team.find('\n') != std::string::npos) {
    return failure(bundle, "identifier and team must be one line each");
  }
  if (!is_real_directory(bundle)) return failure(bundle, "not an app bundle");
  std::error_code ec;
  const fs::path dir = fs::path(bundle) / seal::kSealFolder;
  fs::create_directory(dir, ec);
  if (ec) return failure(bundle, ec.message());
  auto entries = seal::bundle_entries(bundle);
  if (!entries) return failure(bundle, entries.error().message);
  const std::string text = seal::seal_text({identifier, team}, *entries);
  auto sig = seal::sign(key, text);
  if (!sig) return failure(bundle, sig.error().message);
  for (auto [name, bytes] : {std::pair{seal::kSealFile, &text}, {seal::kSignatureFile, &*sig}}) {
    const fs::path p = fs::path(bundle) / name;
    fs::remove(p, ec);
    UniqueFd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd || !write_all(fd.get(), *bytes)) return failure(bundle, "cannot write the seal");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "--verify" && args[1] == "--deep" && args[2] == "--strict") {
    return verify(args[3]);
  }
  if (args.size() == 3 && args[0] == "-dv" && args[1] == "--verbose=4") return display(args[2]);
  if (args.size() == 7 && args[0] == "--sign" && args[2] == "--identifier" && args[4] == "--team") {
    return sign(args[1], args[3], args[5], args[6]);
  }
  return usage();
}
