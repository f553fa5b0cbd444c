/*
 * Converts the settings record to and from JSON text through one table, kKeys, that pairs each
 * file key with a member pointer. Reading runs nlohmann's event-based parser with a
 * SettingsReader, which matches keys in the top object against the table and checks each value's
 * type from the variant alternative. Writing walks the same table in order, with its own string
 * escaper and shortest-float formatter. load_settings reads the file and falls back to defaults,
 * save_settings writes it through replace_file, and update_settings runs load, change and save in
 * that order.
 */
#include "store/settings.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/fd.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "store/data_dir.h"

namespace vorn::store {

namespace {

namespace fs = std::filesystem;

// ---- The keys ----

using Field = std::variant<std::string Settings::*, bool Settings::*, float Settings::*,
                           std::optional<std::string> Settings::*>;

// The variant alternative held in field decides which JSON value types the reader accepts for the
// key and how format_settings writes it.
struct Key {
  std::string_view name;
  Field field;
};

// The order here is the key order of the written file. The array's size also sets the width of the
// reader's seen_ bitset, so a new member needs both the count and an entry.
const std::array<Key, 19> kKeys = {{
    {"toggle_hotkey", &Settings::toggle_hotkey},
    {"capture_hotkey", &Settings::capture_hotkey},
    {"dictate_hotkey", &Settings::dictate_hotkey},
    {"dictate_auto", &Settings::dictate_auto},
    {"dictate_pause", &Settings::dictate_pause},
    {"dictate_source", &Settings::dictate_source},
    {"toast_on_copy", &Settings::toast_on_copy},
    {"appearance", &Settings::appearance},
    {"glass_opacity", &Settings::glass_opacity},
    {"expanded", &Settings::expanded},
    {"sidebar_width", &Settings::sidebar_width},
    {"list_width", &Settings::list_width},
    {"show_markdown_syntax", &Settings::show_markdown_syntax},
    {"compact_clipped_only", &Settings::compact_clipped_only},
    {"study_mode", &Settings::study_mode},
    {"update_checked", &Settings::update_checked},
    {"update_available", &Settings::update_available},
    {"update_url", &Settings::update_url},
    {"welcomed", &Settings::welcomed},
}};

// The top object counts as level 1, so 127 nested arrays under an unknown key (128 levels) pass
// and 128 fail; the message in open repeats this number.
constexpr int kMaxDepth = 128;

// ---- Reading ----

// Receives the parser's events and fills a record. Returning false stops the parse.
class SettingsReader final {
 public:
  using json = nlohmann::json;

  // Only optional texts take null, which clears them; a null for a plain text, boolean or float
  // makes value report an invalid value.
  bool null() {
    return value([](Settings& s, const Field& f) {
      auto* opt = std::get_if<std::optional<std::string> Settings::*>(&f);
      if (opt == nullptr) return false;
      (s.**opt).reset();
      return true;
    });
  }
  bool boolean(bool b) {
    return value([b](Settings& s, const Field& f) {
      auto* field = std::get_if<bool Settings::*>(&f);
      if (field == nullptr) return false;
      s.** field = b;
      return true;
    });
  }
  // Integers round to the nearest float, e.g. 16777217 becomes 16777216.0f; even the largest
  // 64-bit value stays finite as a float.
  bool number_integer(json::number_integer_t n) { return number(static_cast<float>(n)); }
  bool number_unsigned(json::number_unsigned_t n) { return number(static_cast<float>(n)); }
  bool number_float(json::number_float_t, const json::string_t& text) {
    // Straight from the text to the nearest float: no double rounding via double.
    float f = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), f);
    // Out-of-range text such as 1e39 fails from_chars. It still goes through value, so under a
    // known key it is an error, while under an unknown key it is skipped like any other value.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(f)) {
      return value([](Settings&, const Field&) { return false; });
    }
    return number(f);
  }
  // The parser's buffer is moved into the member; plain and optional texts both accept a string.
  bool string(json::string_t& text) {
    return value([&text](Settings& s, const Field& f) {
      if (auto* field = std::get_if<std::string Settings::*>(&f)) {
        s.** field = std::move(text);
        return true;
      }
      if (auto* opt = std::get_if<std::optional<std::string> Settings::*>(&f)) {
        s.** opt = std::move(text);
        return true;
      }
      return false;
    });
  }
  bool binary(json::binary_t&) { return stop("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // Only keys of the top object are matched, exactly and case-sensitively ("Expanded" is unknown).
  // pending_ is cleared first so an unknown key never inherits a previous match. Repeated unknown
  // keys pass because only table entries are tracked in seen_.
  bool key(json::string_t& name) {
    if (depth_ != 1) return true;
    pending_.reset();
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (kKeys[i].name != name) continue;
      if (seen_[i]) return stop(str_cat("duplicate field `", name, "`"));
      seen_[i] = true;
      pending_ = i;
      break;
    }
    return true;
  }

  // Syntax faults, trailing text and invalid escapes reported by the library end up here and
  // become the reader's error text.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    return stop(e.what());
  }

  [[nodiscard]] Settings& settings() { return settings_; }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  // Returning false makes the library stop the parse and makes sax_parse return false, which
  // parse_settings turns into a parse error.
  bool stop(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // A scalar value: assigned when it belongs to a known key of the top
  // object, skipped when it sits inside an unknown key's value.
  template <class Assign>
  bool value(Assign assign) {
    // A scalar at depth 0 means the whole text is a bare value such as "5".
    if (depth_ == 0) return stop("the settings are not a JSON object");
    if (depth_ > 1 || !pending_) return true;
    const Key& key = kKeys[*pending_];
    // The match is consumed before assigning, so the next value in the top object needs a new key
    // of its own.
    pending_.reset();
    if (!assign(settings_, key.field)) return stop(str_cat("invalid value for `", key.name, "`"));
    return true;
  }

  // Only float members take numbers, which is why a boolean key given 0 is rejected.
  bool number(float f) {
    return value([f](Settings& s, const Field& field) {
      auto* member = std::get_if<float Settings::*>(&field);
      if (member == nullptr) return false;
      s.** member = f;
      return true;
    });
  }

  bool open(bool is_object) {
    if (depth_ == 0 && !is_object) return stop("the settings are not a JSON object");
    // No known key has an object or array type, so a container right after a known key is always
    // an invalid value.
    if (depth_ == 1 && pending_) {
      return stop(str_cat("invalid value for `", kKeys[*pending_].name, "`"));
    }
    if (++depth_ > kMaxDepth) return stop("nested deeper than 128 levels");
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  Settings settings_;
  std::string error_;
  // 0 before the top object opens; each nested object or array adds one.
  int depth_ = 0;  // 1 = inside the top object
  // Index into kKeys of the known key whose value comes next; empty after an unknown key or once
  // the value is used.
  std::optional<std::size_t> pending_;
  std::bitset<kKeys.size()> seen_;
};

Result<std::string> read_whole_file(const fs::path& path) {
  // UniqueFd closes the descriptor on every return path; errno is read right after the failed
  // open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(io_error(errno, str_cat("open ", path.string())));
  return read_all(fd.get());
}

// ---- Writing ----

void append_json_string(std::string& out, std::string_view text) {
  // Invalid UTF-8 would make the whole file unreadable next time.
  std::string valid;
  // utf8_lossy's copy lives in valid, so text may point at it for the rest of the function.
  if (!is_valid_utf8(text)) {
    valid = utf8_lossy(text);
    text = valid;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xf]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// The shortest digits that read back as `v`, laid out in plain decimal for
// ordinary magnitudes (whole numbers keep ".0") and with an exponent otherwise.
void append_float(std::string& out, float v) {
  char buf[32];
  // Scientific format without a precision yields the shortest digits that read back as v, e.g.
  // 0.55f gives "5.5e-01".
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));  // "-d.ddde+XX"
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits(1, sci[0]);
  // Collects the significant digits without the point: for "5.5e-01", e is 3 and digits is "55".
  // For "2e+00" there is no fraction, so digits stays "2".
  if (e > 1) digits.append(sci.substr(2, e - 2));
  std::string_view exp_text = sci.substr(e + 1);
  // from_chars does not accept a leading '+', so it is dropped first.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  const int n = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // Whole numbers up to 13 integer digits: 264.0f gives digits "264" and point 3, so "264.0".
  // 1e10f gives "1" followed by ten zeros and ".0". 0.0f ("0e+00") gives "0.0".
  if (point >= n && point <= 13) {
    out.append(digits).append(static_cast<std::size_t>(point - n), '0').append(".0");
  } else if (point > 0 && point <= 13) {
    out.append(digits, 0, static_cast<std::size_t>(point))
        .append(".")
        .append(digits, static_cast<std::size_t>(point));
  } else if (point > -6 && point <= 0) {
    out.append("0.").append(static_cast<std::size_t>(-point), '0').append(digits);
  } else {
    out.push_back(digits[0]);
    if (n > 1) out.append(".").append(digits, 1);
    out.append(str_cat("e", exponent));
  }
}

}  // namespace

Settings default_settings() {
  return Settings{};
}

fs::path settings_path() {
  return data_dir() / "settings.json";
}

Result<Settings> parse_settings(std::string_view text) {
  // The JSON library would skip a byte-order mark; the file format has none.
  if (text.starts_with("\xEF\xBB\xBF")) return fail(ErrorKind::parse, 0, "byte-order mark");
  // The JSON reader ends the text at a NUL byte, which would hide what follows;
  // no valid settings file holds one.
  if (text.find('\0') != std::string_view::npos) return fail(ErrorKind::parse, 0, "NUL byte");
  // sax_parse's default strict mode makes any text after the object an error reported through
  // parse_error.
  SettingsReader reader;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
  } catch (const std::exception& e) {
    return fail(ErrorKind::parse, 0, str_cat("settings: ", e.what()));
  }
  if (!ok) return fail(ErrorKind::parse, 0, str_cat("settings: ", reader.error()));
  return std::move(reader.settings());
}

std::string format_settings(const Settings& settings) {
  // Used only to replace non-finite floats, e.g. an infinite dictate_pause is written as 2.0.
  static const Settings kDefaults;
  std::string out = "{\n";
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const Key& key = kKeys[i];
    out.append("  \"").append(key.name).append("\": ");
    // The generic lambda receives the member pointer; the final branch can only be the optional
    // text, and `if (v)` tests whether it holds a value.
    std::visit(
        [&](auto member) {
          const auto& v = settings.*member;
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) {
            append_json_string(out, v);
          } else if constexpr (std::is_same_v<T, bool>) {
            out.append(v ? "true" : "false");
          } else if constexpr (std::is_same_v<T, float>) {
            append_float(out, std::isfinite(v) ? v : kDefaults.*member);
          } else if (v) {
            append_json_string(out, *v);
          } else {
            out.append("null");
          }
        },
        key.field);
    // Every key but the last is followed by a comma; the closing brace gets no line feed.
    out.append(i + 1 < kKeys.size() ? ",\n" : "\n");
  }
  out.push_back('}');
  return out;
}

Settings load_settings() {
  Settings settings;
  // A read failure, invalid UTF-8 or a parse failure each leaves settings at its defaults. A bad
  // file is left as it is.
  if (auto text = read_whole_file(settings_path()); text && is_valid_utf8(*text)) {
    if (auto parsed = parse_settings(*text)) settings = std::move(*parsed);
  }
  // Both "220" and "220.0" parse to 220.0f and move to 264.0; 220.5 and 219.9 are kept.
  if (settings.sidebar_width == 220.0f) settings.sidebar_width = 264.0f;
  return settings;
}

void save_settings(const Settings& settings) {
  std::error_code ec;
  // A failure here is ignored; replace_file will then fail, and its result is discarded too.
  fs::create_directories(data_dir(), ec);
  (void)replace_file(settings_path(), format_settings(settings));
}

Settings update_settings(const std::function<void(Settings&)>& change) {
  // Reading the file afresh keeps changes other writers saved after any copy this caller loaded
  // earlier.
  Settings settings = load_settings();
  change(settings);
  save_settings(settings);
  return settings;
}

}  // namespace vorn::store
