#pragma once
// Keystrokes and key bindings.
//
// A keystroke is written as modifiers and a key joined by "-": "shift-cmd-z".
// The modifier names are "cmd", "ctrl", "alt" and "shift", in any order, so
// "cmd-shift-z" names the same keystroke. A binding maps a keystroke, within an
// optional key context, to an action. Only the backend maps physical keys onto
// these names (see map_linux_modifiers); binding tables stay as written.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ui/action.h"

namespace vorn::ui {

struct Modifiers {
  bool cmd = false;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// The modifier keys as a Linux keyboard has them.
struct PhysicalModifiers {
  bool control = false;
  bool super = false;
  bool alt = false;
  bool shift = false;
};

// The Linux mapping: Ctrl is "cmd", Super is "ctrl", Alt is "alt", Shift is "shift".
[[nodiscard]] Modifiers map_linux_modifiers(PhysicalModifiers physical);

struct Keystroke {
  Modifiers mods;
  std::string key;  // lower-case key name: "a", "backspace", "space", "up", ...

  // Parses "shift-cmd-z". `parse` error when empty, a modifier is unknown or
  // repeated, or no key follows the modifiers.
  [[nodiscard]] static Result<Keystroke> parse(std::string_view text);
  // The canonical text: modifiers in the order ctrl, alt, shift, cmd, then the key.
  [[nodiscard]] std::string text() const;
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// A binding as a table writes it.
struct KeyBinding {
  std::string keystroke;
  std::string action;                  // registered action name
  std::optional<std::string> context;  // none: applies whatever has the focus
};

// An installed binding: parsed keystroke and a prototype of its action.
struct BoundKey {
  Keystroke keystroke;
  std::unique_ptr<Action> action;
  std::optional<std::string> context;
};

class Keymap final {
 public:
  // Installs `bindings` in order, after those already there. All or nothing: an
  // unparsable keystroke or an unregistered action (built through the
  // process-wide registry) fails with an error naming the row, installing none.
  [[nodiscard]] Result<void> add(std::span<const KeyBinding> bindings);

  // The binding for `keystroke` given the key contexts declared along the focus
  // path, root first. A binding applies when it has no context or its context is
  // on the path; of those, the one whose context is declared deepest wins, ties
  // going to the later binding. Null when none applies.
  [[nodiscard]] const BoundKey* match(const Keystroke& keystroke,
                                      std::span<const std::string> contexts_root_first) const;

  [[nodiscard]] std::span<const BoundKey> bindings() const { return bindings_; }

 private:
  std::vector<BoundKey> bindings_;
};

}  // namespace vorn::ui
