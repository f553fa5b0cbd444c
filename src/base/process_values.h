#pragma once
// The few values shared process-wide between windows, background jobs and the
// dictation reader thread. Each is safe to use from any thread.

#include <string>
#include <vector>

namespace vorn {

// Reload flag: set after a store write that the main window's list must show;
// the main window's tick takes it (swapping it back to false) before reloading.
void set_reload_flag();
[[nodiscard]] bool take_reload_flag();

// Staged image queue: PNG paths waiting to be attached to the note being written.
void stage_image(std::string path);
// Every queued path, oldest first; the queue is left empty.
[[nodiscard]] std::vector<std::string> take_staged_images();

// Study mode is on.
void set_study_mode_flag(bool on);
[[nodiscard]] bool study_mode_flag();

// A dictation helper is running.
void set_dictation_running(bool on);
[[nodiscard]] bool dictation_running();

// Light appearance (false: dark).
void set_light_theme(bool light);
[[nodiscard]] bool light_theme();

// Window background opacity, already clamped by whoever sets it.
void set_glass_opacity(float opacity);
[[nodiscard]] float glass_opacity();

}  // namespace vorn
