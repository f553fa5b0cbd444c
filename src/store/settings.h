#pragma once
// The user's preferences: one record kept in "settings.json" in the data directory.
//
// There is no shared copy in memory: readers load a fresh record, writers
// change only what they own through update_settings (or save a whole record).
// Loading never fails; a missing or bad file gives the defaults.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vorn::store {

// Fields in the order of the keys in the file; the initialisers are the defaults.
struct Settings {
  std::string toggle_hotkey = "alt-space";
  std::string capture_hotkey = "ctrl-cmd-c";
  std::string dictate_hotkey = "ctrl-cmd-d";
  bool dictate_auto = true;
  float dictate_pause = 2.0f;
  std::string dictate_source = "mic";
  bool toast_on_copy = true;
  std::string appearance = "dark";
  float glass_opacity = 0.55f;
  bool expanded = true;
  float sidebar_width = 264.0f;
  float list_width = 300.0f;
  bool show_markdown_syntax = false;
  bool compact_clipped_only = true;
  bool study_mode = false;
  std::optional<std::string> update_checked;
  std::optional<std::string> update_available;
  std::optional<std::string> update_url;
  bool welcomed = false;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The record with every default.
[[nodiscard]] Settings default_settings();

// data_dir() / "settings.json".
[[nodiscard]] std::filesystem::path settings_path();

// Reads the file's text strictly: one JSON object of the known keys, each with
// its type (a float key takes any number that fits a finite 32-bit float);
// unknown keys are skipped whatever valid JSON they hold, up to 128 levels of
// nesting; missing keys keep their defaults. A duplicate known key, a wrong
// type, a non-object, trailing text or deeper nesting is an ErrorKind::parse error.
[[nodiscard]] Result<Settings> parse_settings(std::string_view text);

// The file's exact bytes for `settings`: the keys in order, two-space indent,
// floats in their shortest form ("2.0", "0.55"), no final line feed. A float
// that is not finite is written as its key's default.
[[nodiscard]] std::string format_settings(const Settings& settings);

// The record in the settings file, or the defaults when the file is missing,
// unreadable, not UTF-8 or not accepted by parse_settings. A sidebar width of
// exactly 220.0 (an earlier default) becomes 264.0. Never fails.
[[nodiscard]] Settings load_settings();

// Creates the data directory when missing and replaces the settings file (the
// target of a symbolic link) with format_settings(settings): written to a
// temporary file beside it, flushed and renamed into place, so a failure never
// leaves a partial file. Failures are ignored.
void save_settings(const Settings& settings);

// Loads the current record, lets `change` modify it, saves it and returns it,
// so a writer changes only the keys it means to.
Settings update_settings(const std::function<void(Settings&)>& change);

}  // namespace vorn::store
