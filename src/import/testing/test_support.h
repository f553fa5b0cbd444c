#pragma once
// Test fixtures of the update, import and feedback jobs: an HTTPS server of
// the tests' own on 127.0.0.1, zip archives, signed bundles, fake tools.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/process.h"
#include "import/jobs.h"

namespace vorn::import::testing {

namespace fs = std::filesystem;

// The python server of testdata/https_server.py with a certificate made for
// this test and trusted only through CURL_CA_BUNDLE in this process's
// environment. Ended (with its process group) when dropped.
class HttpsServer {
 public:
  // Starts it; fails the calling test (ADD_FAILURE) and returns null on error.
  static std::unique_ptr<HttpsServer> start();

  [[nodiscard]] std::string url(const std::string& path) const;
  // The same path on the plain-http port.
  [[nodiscard]] std::string http_url(const std::string& path) const;
  // Puts a file under /files/NAME and /partial/NAME.
  void put_file(const std::string& name, const std::string& bytes) const;
  // The requests so far, one "METHOD PATH" a line.
  [[nodiscard]] std::vector<std::string> requests() const;
  [[nodiscard]] const fs::path& root() const { return root_; }

 private:
  HttpsServer(Child child, fs::path root, int port, int http_port);
  Child child_;
  fs::path root_;
  int port_;
  int http_port_;
};

// The stand-in tools of this build, the build's team, short request limits.
[[nodiscard]] JobConfig test_config();

// Writes an executable script.
fs::path write_script(const fs::path& path, const std::string& text);

struct ZipEntry {
  enum class Kind { file, folder, link };
  std::string name;
  Kind kind = Kind::file;
  std::string data;  // the content, or the link's target
  int mode = 0644;
};
void write_zip(const fs::path& zip, const std::vector<ZipEntry>& entries);
// Every entry under `folder`, named from the folder's own name down.
void zip_folder(const fs::path& zip, const fs::path& folder);

// A bundle whose bin/vorn is `program` and share/version holds `version`.
fs::path make_bundle(const fs::path& path, const std::string& version,
                     const std::string& program = "#!/bin/sh\nexit 0\n");
// Seals `bundle` with vorn-codesign --sign; true on success.
bool sign_bundle(const fs::path& bundle, const fs::path& key, const std::string& team);
// The private key the build's vorn-codesign trusts.
[[nodiscard]] fs::path trusted_signing_key();
// A fresh Ed25519 key that nothing trusts.
[[nodiscard]] fs::path make_other_key();

[[nodiscard]] std::string sha256_hex(const std::string& bytes);

}  // namespace vorn::import::testing
