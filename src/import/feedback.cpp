/*
 * Builds and sends user feedback. The caller assembles the about line and the compact JSON body,
 * and post_feedback sends that body through curl to feedback_url(). installation_id supplies a
 * per-installation identifier kept in the data directory. Later calls read the identifier back,
 * and it is made again only when the file is missing or does not hold exactly 32 lowercase hex
 * digits.
 */
#include "import/feedback.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/env.h"
#include "base/fd.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "import/update_check.h"
#include "store/data_dir.h"

namespace vorn::import {

namespace fs = std::filesystem;

std::string about_text(std::string_view os_version) {
  return str_cat("Vorn ", kProgramVersion, " on ", os_version.empty() ? "macOS" : os_version);
}

std::string build_feedback_body(std::string_view machine, std::string_view message,
                                std::string_view reply, std::string_view about) {
  nlohmann::ordered_json body;
  body["machine"] = std::string(machine);
  body["message"] = std::string(trim_white_space(message));
  body["reply"] = std::string(trim_white_space(reply));
  body["about"] = std::string(about);
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string_view support_address() {
  return VORN_SUPPORT_ADDRESS;
}

std::string feedback_url() {
  if (auto url = env_get("VORN_FEEDBACK_URL")) return *url;
  return maker_origin() + "/api/feedback";
}

std::optional<std::string> post_feedback(const std::string& body, const JobConfig& config) {
  // curl would turn a redirected POST into a GET without the body and still
  // succeed, so the message would seem sent while nobody got it.
  return run_curl(
      {"--max-redirs", "0", "--header", "Content-Type: application/json", "--data-binary", "@-"},
      feedback_url(), body, config);
}

namespace {

bool is_identifier(std::string_view text) {
  // Accepts only the form installation_id writes: 32 lowercase hex digits. An uppercase digit
  // fails, so a file holding one is replaced.
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

Result<std::string> installation_id() {
  const fs::path dir = store::data_dir();
  const fs::path file = dir / "installation-id";
  if (UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)); fd) {
    auto text = read_all(fd.get());
    // A file that cannot be read or is malformed falls through and is overwritten with a fresh
    // identifier.
    if (text && is_identifier(trim_white_space(*text))) return std::string(trim_white_space(*text));
  }
  unsigned char bits[16];
  size_t got = 0;
  // getrandom may return fewer bytes than asked for, or fail with EINTR; the loop retries until
  // all 16 bytes are filled.
  while (got < sizeof bits) {
    ssize_t n = ::getrandom(bits + got, sizeof bits - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(io_error(errno, "getrandom"));
    got += static_cast<size_t>(n);
  }
  const std::string id = hex_lower(bits);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(io_error(ec.value(), str_cat("create ", dir.string())));
  if (auto w = replace_file(file, id + "\n", 0600); !w) return std::unexpected(w.error());
  return id;
}

}  // namespace vorn::import
