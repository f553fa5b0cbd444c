/*
 * Parses keystroke text such as "cmd-shift-k" into modifiers and a key, writes it back in a fixed
 * order, and keeps a list of bindings. `add` checks a whole batch before storing any of it;
 * `match` picks the binding for a keystroke whose context lies deepest on the focus path.
 */
#include "ui/keymap.h"

#include "base/strings.h"

namespace vorn::ui {

Modifiers map_linux_modifiers(PhysicalModifiers physical) {
  // The physical Control key becomes cmd and Super becomes ctrl.
  return Modifiers{.cmd = physical.control,
                   .ctrl = physical.super,
                   .alt = physical.alt,
                   .shift = physical.shift};
}

Result<Keystroke> Keystroke::parse(std::string_view text) {
  Keystroke ks;
  std::string_view rest = text;
  while (true) {
    // Each pass takes one "modifier-" prefix; "cmd--" leaves "-" as the key, and "-" alone is the
    // key.
    size_t dash = rest.find('-');
    // A dash as the last character, or right after another dash, is the key itself ("cmd--").
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) break;
    std::string_view mod = rest.substr(0, dash);
    bool* flag = mod == "cmd"     ? &ks.mods.cmd
                 : mod == "ctrl"  ? &ks.mods.ctrl
                 : mod == "alt"   ? &ks.mods.alt
                 : mod == "shift" ? &ks.mods.shift
                                  : nullptr;
    if (!flag) return fail(ErrorKind::parse, 0, str_cat("unknown modifier in keystroke: ", text));
    // Each modifier may appear once: "cmd-cmd-k" fails.
    if (*flag) return fail(ErrorKind::parse, 0, str_cat("repeated modifier in keystroke: ", text));
    *flag = true;
    rest.remove_prefix(dash + 1);
  }
  // "cmd-shift-" stops with "shift-" left, which ends in a dash and fails; empty text fails too.
  if (rest.empty() || (rest.size() > 1 && rest.back() == '-')) {
    return fail(ErrorKind::parse, 0, str_cat("keystroke without a key: ", text));
  }
  ks.key = std::string(rest);
  return ks;
}

// The order is always ctrl, alt, shift, cmd, so "cmd-ctrl-k" reads back as "ctrl-cmd-k".
std::string Keystroke::text() const {
  std::string out;
  if (mods.ctrl) out += "ctrl-";
  if (mods.alt) out += "alt-";
  if (mods.shift) out += "shift-";
  if (mods.cmd) out += "cmd-";
  return out + key;
}

// All bindings are parsed first; one failure, numbered from 1, adds none.
Result<void> Keymap::add(std::span<const KeyBinding> bindings) {
  std::vector<BoundKey> parsed;
  parsed.reserve(bindings.size());
  for (size_t i = 0; i < bindings.size(); ++i) {
    const KeyBinding& b = bindings[i];
    auto ks = Keystroke::parse(b.keystroke);
    if (!ks) {
      return fail(ErrorKind::parse, 0, str_cat("binding ", i + 1, ": ", ks.error().message));
    }
    auto action = action_registry().build(b.action);
    if (!action) {
      return fail(ErrorKind::not_found, 0,
                  str_cat("binding ", i + 1, ": ", action.error().message));
    }
    parsed.push_back(BoundKey{std::move(*ks), std::move(*action), b.context});
  }
  for (BoundKey& b : parsed) bindings_.push_back(std::move(b));
  return {};
}

const BoundKey* Keymap::match(const Keystroke& keystroke,
                              std::span<const std::string> contexts_root_first) const {
  const BoundKey* best = nullptr;
  long best_depth = -2;
  for (const BoundKey& b : bindings_) {
    if (!(b.keystroke == keystroke)) continue;
    long depth = -1;  // no context: applies anywhere, below every declared context
    if (b.context) {
      depth = -2;
      // Scanning from the leaf end gives a repeated context name its deepest place.
      for (size_t i = contexts_root_first.size(); i-- > 0;) {
        if (contexts_root_first[i] == *b.context) {
          depth = static_cast<long>(i);
          break;
        }
      }
      if (depth == -2) continue;  // its context is not on the focus path
    }
    // E.g. with contexts "Vorn", "ItemMenu", an "ItemMenu" binding (depth 1) beats "Vorn" (0),
    // which beats one without context (−1).
    if (depth >= best_depth) {  // later bindings win ties
      best = &b;
      best_depth = depth;
    }
  }
  return best;
}

}  // namespace vorn::ui
