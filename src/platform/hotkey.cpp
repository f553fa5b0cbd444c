#include "platform/hotkey.h"

#include <array>
#include <string>
#include <utility>

#include "base/process_values.h"
#include "base/unicode.h"
#include "platform/capture_log.h"
#include "platform/detail/state.h"
#include "platform/integration.h"

namespace vorn::platform {

namespace {

// ANSI virtual key codes of the letters and digits.
constexpr std::array<uint32_t, 26> kLetterCodes = {
    0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6};
constexpr std::array<uint32_t, 10> kDigitCodes = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
constexpr uint32_t kSpaceCode = 49;

std::optional<uint32_t> modifier_mask(std::string_view word) {
  if (word == "cmd" || word == "command") return 0x100;
  if (word == "shift") return 0x200;
  if (word == "alt" || word == "opt" || word == "option") return 0x800;
  if (word == "ctrl" || word == "control") return 0x1000;
  return std::nullopt;
}

std::optional<uint32_t> key_code(std::string_view name) {
  if (name == "space") return kSpaceCode;
  if (name.size() != 1) return std::nullopt;
  const char c = name[0];
  if (c >= 'a' && c <= 'z') return kLetterCodes[static_cast<std::size_t>(c - 'a')];
  if (c >= '0' && c <= '9') return kDigitCodes[static_cast<std::size_t>(c - '0')];
  return std::nullopt;
}

}  // namespace

std::optional<HotKey> parse_hotkey(std::string_view text) {
  std::optional<uint32_t> key;
  uint32_t mask = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dash = text.find('-', start);
    const std::string part = to_lower_full(trim_white_space(
        text.substr(start, dash == std::string_view::npos ? text.npos : dash - start)));
    if (auto m = modifier_mask(part)) {
      mask |= *m;
    } else if (auto k = key_code(part)) {
      key = k;
    } else {
      return std::nullopt;
    }
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (!key || mask == 0) return std::nullopt;
  return HotKey{*key, mask};
}

void Integration::register_hotkeys(const store::Settings& settings) {
  State& s = *state_;
  std::lock_guard lock(s.hotkey_mutex);
  // Marked installed only once an installation worked, so a failed one is
  // tried again at the next registration instead of leaving every hotkey dead.
  if (!s.hotkey_handler_installed) {
    auto installed =
        desktop_.hot_keys.install_handler([this](os::HotKeyId id) { hotkey_event_handler(id); });
    s.hotkey_handler_installed = installed.has_value();
  }
  for (os::HotKeyRef ref : s.hotkey_refs) desktop_.hot_keys.unregister_hot_key(ref);
  s.hotkey_refs.clear();
  const std::array<std::pair<const std::string*, uint32_t>, 3> wanted = {{
      {&settings.toggle_hotkey, kToggleHotKeyId},
      {&settings.capture_hotkey, kCaptureHotKeyId},
      {&settings.dictate_hotkey, kDictateHotKeyId},
  }};
  for (const auto& [text, id] : wanted) {
    const auto hotkey = parse_hotkey(*text);
    if (!hotkey) continue;
    auto ref = desktop_.hot_keys.register_hot_key(hotkey->key_code, hotkey->modifiers,
                                                  os::HotKeyId{kHotKeySignature, id});
    if (ref) s.hotkey_refs.push_back(*ref);
  }
}

void Integration::hotkey_event_handler(os::HotKeyId id) {
  if (id.signature != kHotKeySignature) return;
  switch (id.id) {
    case kToggleHotKeyId:
      toggle_main_window();
      break;
    case kCaptureHotKeyId:
      capture_selection();
      break;
    case kDictateHotKeyId:
      if (dictation_running()) {
        stop_dictation();
      } else {
        start_dictation(store::load_settings().dictate_source);
      }
      break;
    default:
      break;
  }
}

}  // namespace vorn::platform
