#pragma once
// The save and open panels: the desktop asks the user for a path and answers
// later, on the main thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn::os {

// The chosen path of a save panel; none when cancelled or no panel could be shown.
using SavePanelAnswer = std::function<void(std::optional<std::filesystem::path>)>;
// The chosen files of an open panel; none when cancelled or no panel could be shown.
using OpenPanelAnswer = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;

class FilePanels {
 public:
  FilePanels() = default;
  FilePanels(const FilePanels&) = delete;
  FilePanels& operator=(const FilePanels&) = delete;
  // Panels still open are closed; their answers never come.
  virtual ~FilePanels() = default;

  // Asks where to save a new file, opening in `folder` with `suggested_name`;
  // a chosen file that exists is confirmed by the user first. Returns at once;
  // `answer` runs once, on the main thread. Main thread.
  virtual void prompt_for_new_path(const std::filesystem::path& folder,
                                   std::string_view suggested_name, SavePanelAnswer answer) = 0;
  // Asks for one or more existing files (no folders). Returns at once;
  // `answer` runs once, on the main thread. Main thread.
  virtual void prompt_for_paths(OpenPanelAnswer answer) = 0;
};

}  // namespace vorn::os
