#pragma once
// Importing the notes of the notes application: one script run through
// osascript, its output split into records, each HTML body turned into note
// text. On Linux there is no osascript, so the import fails as a refusal does.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "import/jobs.h"
#include "store/store.h"

namespace vorn::import {

// The script sent to the notes application (ten lines, no final line feed).
extern const std::string_view kNotesScript;

// The records of the script's output, in order: each note's converted text and
// its folder name trimmed and lower-cased; malformed records and notes that
// convert to nothing are left out.
[[nodiscard]] std::vector<store::ImportNote> parse_notes_output(std::string_view output);

// A note's HTML body as note text: bold and italics as asterisks, list items
// as "- ", line breaks for br and closing blocks, seven character references
// decoded, empty bold pairs dropped, blank-line runs folded, trimmed. Asterisks
// the user typed are kept as typed.
[[nodiscard]] std::string html_body_to_text(std::string_view body);

// Runs the script and parses its output. The error is osascript's trimmed
// error output, or the system's text when it cannot be started. Blocks until
// osascript ends (no time limit: it waits on the user's consent the first time).
[[nodiscard]] std::expected<std::vector<store::ImportNote>, std::string> import_apple_notes(
    const JobConfig& config = default_job_config());

// The background job of the import: import_apple_notes().
[[nodiscard]] std::expected<std::vector<store::ImportNote>, std::string> import_apple_notes_job(
    const JobConfig& config = default_job_config());

}  // namespace vorn::import
