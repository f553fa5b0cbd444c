/*
 * Parses hot-key texts such as "ctrl-cmd-c" into a key code and a modifier mask, and registers the
 * program's three hotkeys with the system. parse_hotkey trims and lower-cases each
 * hyphen-separated part, then tries it first as a modifier and then as a key. HotKeys keeps its
 * handler flag and its registration refs behind Guarded. Each register_hotkeys call installs the
 * handler if that has not yet worked, then drops every registration and registers afresh, so
 * settings can be reapplied at any time.
 */
#include "platform/hotkey.h"

#include <array>
#include <string>
#include <utility>

#include "base/unicode.h"
#include "platform/capture_log.h"

namespace vorn::platform {

namespace {

// ANSI virtual key codes of the letters and digits.
constexpr std::array<uint32_t, 26> kLetterCodes = {
    0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6};
// Indexed by digit value, as the letter table above is indexed by offset from 'a'.
constexpr std::array<uint32_t, 10> kDigitCodes = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
constexpr uint32_t kSpaceCode = 49;

// Masks combine by OR, so a repeated modifier such as "opt-opt-0" changes nothing.
std::optional<uint32_t> modifier_mask(std::string_view word) {
  if (word == "cmd" || word == "command") return 0x100;
  if (word == "shift") return 0x200;
  if (word == "alt" || word == "opt" || word == "option") return 0x800;
  if (word == "ctrl" || word == "control") return 0x1000;
  return std::nullopt;
}

std::optional<uint32_t> key_code(std::string_view name) {
  if (name == "space") return kSpaceCode;
  // Any other multi-character name, such as "f1" or "tab", is rejected.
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
    // An empty part, as in "cmd-" or "cmd--c", trims to "" and matches neither lookup, so the
    // whole text is rejected.
    const std::size_t dash = text.find('-', start);
    const std::string part = to_lower_full(trim_white_space(
        text.substr(start, dash == std::string_view::npos ? text.npos : dash - start)));
    if (auto m = modifier_mask(part)) {
      mask |= *m;
    } else if (auto k = key_code(part)) {
      // A later key overwrites an earlier one, so "cmd-a-b" keeps b.
      key = k;
    } else {
      return std::nullopt;
    }
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  // A bare key, or modifiers alone, is not a hotkey.
  if (!key || mask == 0) return std::nullopt;
  return HotKey{*key, mask};
}

HotKeys::HotKeys(os::HotKeys& system, std::function<void(os::HotKeyId)> on_press)
    : system_(system), on_press_(std::move(on_press)) {}

void HotKeys::register_hotkeys(const store::Settings& settings) {
  registrations_.with([&](Registrations& r) {
    // Marked installed only once an installation worked, so a failed one is
    // tried again at the next registration instead of leaving every hotkey dead.
    if (!r.handler_installed) {
      r.handler_installed =
          system_.install_handler([this](os::HotKeyId id) { on_press_(id); }).has_value();
    }
    // Clearing everything first leaves exactly one registration per accepted hotkey after repeated
    // calls.
    for (os::HotKeyRef ref : r.refs) system_.unregister_hot_key(ref);
    r.refs.clear();
    const std::array<std::pair<const std::string*, uint32_t>, 3> wanted = {{
        {&settings.toggle_hotkey, kToggleHotKeyId},
        {&settings.capture_hotkey, kCaptureHotKeyId},
        {&settings.dictate_hotkey, kDictateHotKeyId},
    }};
    for (const auto& [text, id] : wanted) {
      const auto hotkey = parse_hotkey(*text);
      // Texts that do not parse are skipped without a log line; only refusals by the system are
      // logged.
      if (!hotkey) continue;
      auto ref = system_.register_hot_key(hotkey->key_code, hotkey->modifiers,
                                          os::HotKeyId{kHotKeySignature, id});
      if (ref) {
        r.refs.push_back(*ref);
      } else {
        // Another program or the window manager holds it: say so where a
        // user looking for why the key does nothing can find it.
        capture_log("hotkey refused by the desktop: " + *text);
      }
    }
  });
}

}  // namespace vorn::platform
