/*
 * Keeps process-wide values in namespace-scope variables: five atomics for the flags and the
 * opacity, and a mutex-guarded vector for queued image paths. Most accessors are plain store and
 * load pairs. The reload flag and the image queue differ: they are read through take functions
 * that read and reset in one step, so each set or each queued path reaches one taker only.
 */
#include "base/process_values.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace vorn {

namespace {

std::atomic<bool> g_reload{false};
std::mutex g_staged_mutex;
std::vector<std::string> g_staged;  // guarded by g_staged_mutex
std::atomic<bool> g_study_mode{false};
std::atomic<bool> g_dictation_running{false};
std::atomic<bool> g_light_theme{false};
// Reads as 0.55 until set_glass_opacity is first called.
std::atomic<float> g_glass_opacity{0.55f};

}  // namespace

void set_reload_flag() {
  // The release store pairs with the acquire side of the exchange in take_reload_flag, so writes
  // made before setting the flag are visible to the thread that takes true.
  g_reload.store(true, std::memory_order_release);
}
bool take_reload_flag() {
  // exchange reads and clears in one atomic step, so two takers never both get true for a single
  // set, and a set made between the read and the clear cannot be lost.
  return g_reload.exchange(false, std::memory_order_acq_rel);
}

void stage_image(std::string path) {
  std::lock_guard lock(g_staged_mutex);
  g_staged.push_back(std::move(path));
}

std::vector<std::string> take_staged_images() {
  std::lock_guard lock(g_staged_mutex);
  // Moves the whole vector out and leaves an empty one under the lock, so paths staged after this
  // call go to the next take.
  return std::exchange(g_staged, {});
}

void set_study_mode_flag(bool on) {
  g_study_mode.store(on);
}
bool study_mode_flag() {
  return g_study_mode.load();
}

void set_dictation_running(bool on) {
  g_dictation_running.store(on);
}
bool dictation_running() {
  return g_dictation_running.load();
}

void set_light_theme(bool light) {
  g_light_theme.store(light);
}
bool light_theme() {
  return g_light_theme.load();
}

void set_glass_opacity(float opacity) {
  g_glass_opacity.store(opacity);
}
float glass_opacity() {
  return g_glass_opacity.load();
}

}  // namespace vorn
