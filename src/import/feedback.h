#pragma once
// The feedback sender: the request body, the about text, the installation
// identifier and the POST itself.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "import/jobs.h"

namespace vorn::import {

// "Vorn 0.2.2 on " and the system's version text ("macOS" when it gives none).
[[nodiscard]] std::string about_text(std::string_view os_version);

// The compact JSON object {"machine","message","reply","about"}, in that
// order; message and reply trimmed of white space at both ends.
[[nodiscard]] std::string build_feedback_body(std::string_view machine, std::string_view message,
                                              std::string_view reply, std::string_view about);

// Where users may write instead (a build setting).
[[nodiscard]] std::string_view support_address();

// VORN_FEEDBACK_URL when set (even empty), else maker_origin() + "/api/feedback".
[[nodiscard]] std::string feedback_url();

// POSTs `body` as JSON, on curl's standard input so it never shows in the
// process list nor meets the argument size limit. Present (the server's
// answer, possibly empty) exactly when the feedback was delivered: a
// redirect is a failure, since following it would drop the body. Blocks for
// up to the request time limit.
[[nodiscard]] std::optional<std::string> post_feedback(
    const std::string& body, const JobConfig& config = default_job_config());

// This installation's identifier: 32 hex digits of random bits, made on the
// first call and kept in "installation-id" in the data directory, readable
// only by the user. It carries nothing about the user or the machine.
[[nodiscard]] Result<std::string> installation_id();

}  // namespace vorn::import
