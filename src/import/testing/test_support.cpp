#include "import/testing/test_support.h"

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <sstream>

#include "base/strings.h"
#include "base/testing/test_env.h"

namespace vorn::import::testing {

namespace {

// Reads one line from `fd` within `ms`.
std::optional<std::string> read_line(int fd, int ms) {
  // Reads one byte at a time so nothing past the newline is taken from the pipe. The time limit
  // applies to each byte, not to the whole line. A time-out, a poll error, end of file or a read
  // error gives none, and a partial line is discarded.
  std::string line;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return std::nullopt;
    char c;
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

HttpsServer::HttpsServer(Child child, fs::path root, int port, int http_port)
    : child_(std::move(child)), root_(std::move(root)), port_(port), http_port_(http_port) {}

std::unique_ptr<HttpsServer> HttpsServer::start() {
  // The root holds the certificate, the key, the served files/ directory and requests.log.
  const fs::path root = vorn::testing::make_temp_dir("https");
  fs::create_directories(root / "files");
  const std::string cert = (root / "cert.pem").string();
  const std::string key = (root / "key.pem").string();
  auto made = run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                   "ec_paramgen_curve:P-256", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                  RunOptions{.timeout = std::chrono::seconds(20)});
  if (!made || !made->status.success()) {
    ADD_FAILURE() << "could not make the test certificate";
    return nullptr;
  }
  // Trusted by curl in this test only; no proxy may stand between.
  ::setenv("CURL_CA_BUNDLE", cert.c_str(), 1);
  // Proxy variables are removed so curl connects straight to 127.0.0.1.
  for (const char* name :
       {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  // Stdout is a pipe for the port line; stderr is inherited so the server's own errors show in the
  // test output.
  auto child = spawn(
      {"/usr/bin/python3", VORN_TEST_SERVER, root.string(), cert, key},
      SpawnOptions{
          .stdin_mode = Stdio::null, .stdout_mode = Stdio::pipe, .stderr_mode = Stdio::inherit});
  if (!child) {
    ADD_FAILURE() << child.error().message;
    return nullptr;
  }
  // The first line is "PORT HTTP_PORT": stoi of the whole line stops at the space, and the second
  // number is read after the first space. E.g. "40123 40124" gives port 40123 and http port 40124.
  // With no space, find gives npos, npos + 1 wraps to 0, and both ports get the same number.
  auto port = read_line(child->stdout_pipe().get(), 20000);
  if (!port) {
    ADD_FAILURE() << "the test server did not start";
    return nullptr;
  }
  // The constructor is private, so the object is made with new rather than make_unique.
  return std::unique_ptr<HttpsServer>(new HttpsServer(
      std::move(*child), root, std::stoi(*port), std::stoi(port->substr(port->find(' ') + 1))));
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::string HttpsServer::http_url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + path;
}

void HttpsServer::put_file(const std::string& name, const std::string& bytes) const {
  vorn::testing::write_file(root_ / "files" / name, bytes);
}

// Reads requests.log afresh on every call, one entry per line.
std::vector<std::string> HttpsServer::requests() const {
  std::vector<std::string> lines;
  std::istringstream in(vorn::testing::read_file(root_ / "requests.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

JobConfig test_config() {
  JobConfig c;
  const fs::path bin = VORN_TEST_BIN_DIR;
  c.tools.ditto = (bin / "vorn-ditto").string();
  c.tools.codesign = (bin / "vorn-codesign").string();
  c.tools.open = (bin / "vorn-open").string();
  c.request_time_limit = std::chrono::seconds(10);
  c.download_time_limit = std::chrono::seconds(10);
  c.signing_team = VORN_TEST_TEAM;
  // Returns 0 on success or the errno left by the failed ::rename.
  c.rename = [](const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  };
  return c;
}

fs::path write_script(const fs::path& path, const std::string& text) {
  vorn::testing::write_file(path, text);
  // Mode 0744: the owner may run it, group and others may only read.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  return path;
}

void write_zip(const fs::path& zip, const std::vector<ZipEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  ASSERT_EQ(archive_write_open_filename(a, zip.c_str()), ARCHIVE_OK);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    // A fixed mtime on every entry, so archives of the same entries carry the same timestamps.
    archive_entry_set_mtime(entry, 1'700'000'000, 0);
    switch (e.kind) {
      case ZipEntry::Kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        break;
      case ZipEntry::Kind::folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case ZipEntry::Kind::link:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.data.c_str());
        break;
    }
    // The entry's mode is applied to every kind; zip_folder passes 0777 for links.
    archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
    ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
    // Only non-empty regular files get data, matching the size written into their header.
    if (e.kind == ZipEntry::Kind::file && !e.data.empty()) {
      archive_write_data(a, e.data.data(), e.data.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

void zip_folder(const fs::path& zip, const fs::path& folder) {
  std::vector<ZipEntry> entries;
  // Names are made relative to the folder's parent so they start with the folder's own name:
  // /tmp/x/App gives "App/", "App/bin/vorn" and so on.
  const fs::path base = folder.parent_path();
  entries.push_back({folder.filename().string() + "/", ZipEntry::Kind::folder, "",
                     static_cast<int>(fs::status(folder).permissions())});
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().lexically_relative(base).string();
    // symlink_status records a link as a link instead of following it; directories are given a
    // trailing slash.
    const auto st = fs::symlink_status(it->path());
    const int mode = static_cast<int>(st.permissions());
    if (fs::is_symlink(st)) {
      entries.push_back({name, ZipEntry::Kind::link, fs::read_symlink(it->path()).string(), 0777});
    } else if (fs::is_directory(st)) {
      entries.push_back({name + "/", ZipEntry::Kind::folder, "", mode});
    } else {
      entries.push_back({name, ZipEntry::Kind::file, vorn::testing::read_file(it->path()), mode});
    }
  }
  write_zip(zip, entries);
}

fs::path make_bundle(const fs::path& path, const std::string& version, const std::string& program) {
  write_script(path / "bin" / "vorn", program);
  vorn::testing::write_file(path / "share" / "version", version);
  return path;
}

bool sign_bundle(const fs::path& bundle, const fs::path& key, const std::string& team) {
  // Every bundle is signed with the fixed identifier "app.vorn" and the given team.
  auto r = run({(fs::path(VORN_TEST_BIN_DIR) / "vorn-codesign").string(), "--sign", key.string(),
                "--identifier", "app.vorn", "--team", team, bundle.string()});
  return r && r->status.success();
}

fs::path trusted_signing_key() {
  return VORN_TEST_SIGNING_KEY;
}

fs::path make_other_key() {
  // A new temporary directory per call, so each key is distinct.
  const fs::path key = vorn::testing::make_temp_dir("key") / "other.pem";
  auto r = run({"openssl", "genpkey", "-algorithm", "ed25519", "-out", key.string()});
  EXPECT_TRUE(r && r->status.success());
  return key;
}

std::string sha256_hex(const std::string& bytes) {
  // EVP_MAX_MD_SIZE fits any digest; len receives the real length (32 bytes for SHA-256), and only
  // those bytes are hex-encoded in lower case.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  return hex_lower({digest, len});
}

}  // namespace vorn::import::testing
