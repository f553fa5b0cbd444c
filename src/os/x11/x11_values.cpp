/*
 * Pure lookup and text helpers for the X11 backend, each a stateless function over constant tables
 * in the anonymous namespace. Hot-key key codes and modifier masks become key symbols and desktop
 * modifiers, released-key symbols become tap codes, and pasteboard types become selection targets
 * and back. Latin-1 is converted to UTF-8 and back, window class names are matched against a fixed
 * list of terminals after ASCII lower-casing, and os-release text is scanned for its PRETTY_NAME.
 * Every lookup is a linear scan in which the first matching entry wins.
 */
#include "os/x11/x11_values.h"

#include <X11/keysym.h>

#include <array>
#include <cctype>
#include <utility>

#include "base/utf8.h"
#include "os/pasteboard.h"

namespace vorn::os::x11 {
namespace {

// ANSI virtual key codes of the letters a..z and the digits 0..9.
constexpr std::array<uint32_t, 26> kLetterCodes = {
    0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6};
// Indexed by digit: the entry at position i is the code of digit i, so keysym_of_key_code returns
// XK_0 + i for it.
constexpr std::array<uint32_t, 10> kDigitCodes = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
constexpr uint32_t kSpaceCode = 49;

// The hot-key mask bits; hot_key_modifiers rejects a mask with any bit outside these four.
constexpr uint32_t kCmd = 0x100;
constexpr uint32_t kShift = 0x200;
constexpr uint32_t kOption = 0x800;
constexpr uint32_t kControl = 0x1000;

constexpr std::array<std::pair<uint32_t, int64_t>, 8> kTapKeys = {{
    {XK_Left, 123},
    {XK_Right, 124},
    {XK_Down, 125},
    {XK_Up, 126},
    {XK_Home, 115},
    {XK_Prior, 116},
    {XK_End, 119},
    {XK_Next, 121},
}};

// Order matters for type_of_target: two types share UTF8_STRING, and the reverse lookup returns
// the first of them, kPlainTextType.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypeTargets = {{
    {kPlainTextType, "UTF8_STRING"},
    {kStringPboardType, "UTF8_STRING"},
    {kRichTextType, "text/rtf"},
    {"public.png", "image/png"},
    {"public.jpeg", "image/jpeg"},
    {"public.tiff", "image/tiff"},
}};

constexpr std::array<std::string_view, 10> kProtocolTargets = {
    "TARGETS", "TIMESTAMP",       "MULTIPLE",         "SAVE_TARGETS", "DELETE",
    "LENGTH",  "INSERT_PROPERTY", "INSERT_SELECTION", "INCR",         "CLIENT_WINDOW"};

// Lower-cased WM_CLASS names (instances and classes) of terminal emulators.
constexpr std::array<std::string_view, 32> kTerminals = {"xterm",
                                                         "uxterm",
                                                         "rxvt",
                                                         "urxvt",
                                                         "rxvt-unicode",
                                                         "gnome-terminal",
                                                         "gnome-terminal-server",
                                                         "konsole",
                                                         "xfce4-terminal",
                                                         "kitty",
                                                         "alacritty",
                                                         "terminator",
                                                         "tilix",
                                                         "st",
                                                         "st-256color",
                                                         "lxterminal",
                                                         "mate-terminal",
                                                         "sakura",
                                                         "terminology",
                                                         "wezterm",
                                                         "org.wezfurlong.wezterm",
                                                         "foot",
                                                         "qterminal",
                                                         "eterm",
                                                         "guake",
                                                         "tilda",
                                                         "yakuake",
                                                         "cool-retro-term",
                                                         "termite",
                                                         "kgx",
                                                         "org.gnome.console",
                                                         "ptyxis"};

// The cast to unsigned char keeps bytes above 0x7F from reaching std::tolower as negative values,
// which it does not accept.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<uint32_t> keysym_of_key_code(uint32_t key_code) {
  // Space is checked first, then letters, then digits, each with a linear scan. Example: code 8 is
  // at index 2 of kLetterCodes, so the result is XK_a + 2, which is XK_c.
  if (key_code == kSpaceCode) return XK_space;
  for (std::size_t i = 0; i < kLetterCodes.size(); ++i) {
    if (kLetterCodes[i] == key_code) return static_cast<uint32_t>(XK_a + i);
  }
  for (std::size_t i = 0; i < kDigitCodes.size(); ++i) {
    if (kDigitCodes[i] == key_code) return static_cast<uint32_t>(XK_0 + i);
  }
  return std::nullopt;
}

std::optional<HotKeyModifiers> hot_key_modifiers(uint32_t mask) {
  // Masking off the four known bits leaves any unknown one: 0x100 | 0x40000 gives none, while 0
  // gives modifiers that are all false.
  if ((mask & ~(kCmd | kShift | kOption | kControl)) != 0) return std::nullopt;
  // The bits are renamed, not matched by name: kCmd sets control and kControl sets super.
  return HotKeyModifiers{.control = (mask & kCmd) != 0,
                         .shift = (mask & kShift) != 0,
                         .alt = (mask & kOption) != 0,
                         .super = (mask & kControl) != 0};
}

int64_t tap_key_code(uint32_t keysym) {
  for (const auto& [sym, code] : kTapKeys) {
    if (sym == keysym) return code;
  }
  return -1;
}

std::string target_of_type(std::string_view type) {
  for (const auto& [t, target] : kTypeTargets) {
    if (t == type) return std::string(target);
  }
  // A type with no entry is used unchanged as its target, so "text/html" stays "text/html";
  // type_of_target passes unknown targets back the same way.
  return std::string(type);
}

std::string type_of_target(std::string_view target) {
  for (const auto& [type, t] : kTypeTargets) {
    if (t == target) return std::string(type);
  }
  return std::string(target);
}

bool is_protocol_target(std::string_view target) {
  for (std::string_view t : kProtocolTargets) {
    if (t == target) return true;
  }
  return false;
}

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  // Each byte is taken as the code point of the same value (0 to 255) and appended as UTF-8, so
  // bytes above 0x7F grow to two bytes; the reservation is only a lower bound.
  for (char c : latin1) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string utf8_to_latin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // decode_next advances i past the decoded character; any code point above 0xFF, such as the
    // euro sign, becomes a single '?'.
    const char32_t c = decode_next(utf8, i);
    out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  }
  return out;
}

bool is_terminal_class(std::string_view name) {
  // Matching is on the lower-cased name, so "XTerm" and "xterm" both match; non-ASCII bytes are
  // left as they are.
  const std::string lower = lower_ascii(name);
  for (std::string_view t : kTerminals) {
    if (t == lower) return true;
  }
  return false;
}

std::optional<std::string> os_release_pretty_name(std::string_view text) {
  constexpr std::string_view kKey = "PRETTY_NAME=";
  std::size_t start = 0;
  // One line per pass: a final line without a line feed runs to the end of the text, and start
  // then passes the size, which ends the loop.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // The key must begin the line, so XPRETTY_NAME=y is skipped; the first matching line decides
    // the result and later lines are never read.
    if (!line.starts_with(kKey)) continue;
    std::string_view value = line.substr(kKey.size());
    // Quotes are stripped only when the same quote character opens and closes the value and at
    // least two characters are present.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // A backslash is dropped and the character after it kept as it is; a backslash in last place
      // is kept. Example: the value 'A \"b\"' loses its quotes, then each backslash, giving A "b".
      if (value[i] == '\\' && i + 1 < value.size()) ++i;  // shell-style escapes
      out.push_back(value[i]);
    }
    // A value that is empty after unquoting, such as "", counts as no name.
    if (out.empty()) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

}  // namespace vorn::os::x11
