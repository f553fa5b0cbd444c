/*
 * Turns a small subset of SVG into drawing outlines and paints them with cairo. parse_svg_icon
 * runs read_tags over the text and walks the tags with a stack of open elements, each carrying the
 * paint its children inherit. It turns every shape element into move, line, cubic and close
 * segments through shape_outline, parse_svg_path and append_arc, so arcs and quadratics all reach
 * the painter as cubics. Any tag or attribute it neither understands nor lists as harmless, and
 * any value it cannot read, fails the whole icon with a parse error. draw_svg_icon then fits the
 * viewBox into a width and height and fills and strokes each shape in order.
 */
#include "ui/paint/svg_icon.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/strings.h"

namespace vorn::ui::paint_detail {
namespace {

using Kind = SvgSegment::Kind;

// Every error here is a parse error whose message starts with "icon: "; callers return it at once,
// so only the first problem found is reported.
Error bad(std::string what) {
  return Error{ErrorKind::parse, 0, "icon: " + std::move(what)};
}

// The white-space characters used between tokens; both the number reader and the tag reader rely
// on it.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// --- Numbers and path data -------------------------------------------------------------

// Reads SVG numbers and flags from `text`, with white space and commas between.
class Numbers {
 public:
  // Keeps only a view of the text, so the string must outlive the reader; the position at_ only
  // ever moves forward.
  explicit Numbers(std::string_view text) : text_(text) {}

  void skip_separators() {
    while (at_ < text_.size() && (is_space(text_[at_]) || text_[at_] == ',')) ++at_;
  }
  // Separators are consumed first, so trailing spaces or commas still count as done: "1, 2 ," ends
  // cleanly after two numbers.
  [[nodiscard]] bool done() {
    skip_separators();
    return at_ == text_.size();
  }
  // Whether a number starts here (after separators): the next command's
  // arguments go on until none does.
  [[nodiscard]] bool number_next() {
    skip_separators();
    if (at_ == text_.size()) return false;
    const char c = text_[at_];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
  }
  // Any letter counts as a command here; parse_svg_path rejects unknown letters in its switch.
  // When no letter is found, only the separators have been consumed.
  [[nodiscard]] std::optional<char> command() {
    skip_separators();
    if (at_ == text_.size() || !std::isalpha(static_cast<unsigned char>(text_[at_]))) {
      return std::nullopt;
    }
    return text_[at_++];
  }
  // One number as the grammar has it: "1.5.5" is 1.5 then .5, "1-2" is 1 then -2.
  [[nodiscard]] std::optional<double> number() {
    skip_separators();
    const std::size_t start = at_;
    std::size_t i = at_;
    if (i < text_.size() && (text_[i] == '-' || text_[i] == '+')) ++i;
    bool digits = false;
    while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i])))
      ++i, digits = true;
    if (i < text_.size() && text_[i] == '.') {
      ++i;
      while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) {
        ++i;
        digits = true;
      }
    }
    // A sign or a point with no digits, such as "-" or ".", is no number; at_ is not moved past
    // it, so the caller reports the error there.
    if (!digits) return std::nullopt;
    // An exponent is taken only when a digit follows it, so in "2e" the number is 2 and the 'e' is
    // left behind, where path data reads it as a command.
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < text_.size() && (text_[j] == '-' || text_[j] == '+')) ++j;
      if (j < text_.size() && std::isdigit(static_cast<unsigned char>(text_[j]))) {
        while (j < text_.size() && std::isdigit(static_cast<unsigned char>(text_[j]))) ++j;
        i = j;
      }
    }
    const std::string token(text_.substr(start, i - start));
    char* end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    // strtod must use the whole token, and values that overflow to infinity, such as "1e999", are
    // refused; at_ moves past the token only on success.
    if (end != token.c_str() + token.size() || !std::isfinite(value)) return std::nullopt;
    at_ = i;
    return value;
  }
  // An arc flag: one '0' or '1', which may touch what follows ("011 1").
  [[nodiscard]] std::optional<bool> flag() {
    skip_separators();
    // Only one character is consumed, so "011" yields false, then true, and leaves "1" for the
    // next read.
    if (at_ < text_.size() && (text_[at_] == '0' || text_[at_] == '1')) return text_[at_++] == '1';
    return std::nullopt;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

struct Point2 {
  double x = 0, y = 0;
};

// Appends the arc from `from` to `to` as cubics of at most a quarter turn
// each (the endpoint-to-centre conversion of the SVG arc).
void append_arc(std::vector<SvgSegment>& out, Point2 from, double rx, double ry, double degrees,
                bool large, bool sweep, Point2 to) {
  // A zero-length arc adds no segment at all.
  if (from.x == to.x && from.y == to.y) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  // A zero radius turns the arc into a straight line to the endpoint.
  if (rx == 0 || ry == 0) {
    out.push_back({.kind = Kind::line, .x = to.x, .y = to.y});
    return;
  }
  const double phi = degrees * std::numbers::pi / 180;
  const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
  // x1, y1 is the half-chord rotated into the ellipse's own axes; the centre is found in that
  // frame and rotated back below.
  const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
  const double x1 = cos_phi * dx + sin_phi * dy;
  const double y1 = -sin_phi * dx + cos_phi * dy;
  // Radii too small to reach are scaled up until they just do.
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // Example: from (0,0) to (10,0) with rx = ry = 1 gives x1 = -5, y1 = 0 and lambda 25, so both
  // radii grow by 5 to a half circle of radius 5.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // The sign picks one of the two possible centres: positive when large and sweep differ. The max
  // with zero absorbs a slightly negative num left by rounding after scaling; in the example above
  // num is exactly 0, so the centre is the chord's midpoint (5,0).
  const double coef = (large != sweep ? 1 : -1) * std::sqrt(std::max(0.0, num / den));
  const double cxp = coef * rx * y1 / ry;
  const double cyp = coef * -ry * x1 / rx;
  const double cx = cos_phi * cxp - sin_phi * cyp + (from.x + to.x) / 2;
  const double cy = sin_phi * cxp + cos_phi * cyp + (from.y + to.y) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  // u and v are unit-circle directions from the centre to the start and to the end; start is the
  // angle of u, and delta the signed turn from u to v.
  const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
  const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
  const double start = angle(1, 0, ux, uy);
  double delta = angle(ux, uy, vx, vy);
  // delta must be negative without sweep and positive with it, so a turn of the wrong sign is
  // taken the long way round by a full circle.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;

  // One cubic per quarter turn or part of one; the 1e-9 stops an exact quarter from rounding up to
  // an extra piece. A half turn, delta = pi, gives ceil(2 - 1e-9) = 2 pieces, and the max keeps at
  // least one.
  const int pieces =
      std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
  const double step = delta / pieces;
  // k is the handle length of a cubic that follows a unit circle over step radians: for a quarter
  // turn tan(pi/8) is about 0.4142, so k is about 0.5523.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  // Maps a point of the unit circle onto the scaled, rotated ellipse around the centre.
  auto place = [&](double px, double py) {
    return Point2{cx + rx * cos_phi * px - ry * sin_phi * py,
                  cy + rx * sin_phi * px + ry * cos_phi * py};
  };
  for (int i = 0; i < pieces; ++i) {
    const double t0 = start + step * i, t1 = t0 + step;
    // The control points lie on the tangents at t0 and t1, k away from each end.
    const Point2 c1 = place(std::cos(t0) - k * std::sin(t0), std::sin(t0) + k * std::cos(t0));
    const Point2 c2 = place(std::cos(t1) + k * std::sin(t1), std::sin(t1) - k * std::cos(t1));
    // The last piece ends exactly where the arc was asked to.
    const Point2 end = i + 1 == pieces ? to : place(std::cos(t1), std::sin(t1));
    out.push_back({Kind::cubic, c1.x, c1.y, c2.x, c2.y, end.x, end.y});
  }
}

// --- XML, the little of it icons use ----------------------------------------------------

struct Tag {
  std::string name;
  // Kept in source order with the quotes removed; the value is the raw text between them.
  std::vector<std::pair<std::string, std::string>> attributes;
  bool closing = false;       // </name>
  bool self_closing = false;  // <name/>
};

// The tags of `text` in order, with comments, declarations and the text
// between tags left out; `parse` when it is not well-formed enough to read.
Result<std::vector<Tag>> read_tags(std::string_view text) {
  std::vector<Tag> tags;
  std::size_t at = 0;
  // Text outside tags is skipped simply by jumping to the next '<'.
  while ((at = text.find('<', at)) != std::string_view::npos) {
    // Comments are tested before the general "<!" form, because "<!--" also matches it and a '>'
    // inside the comment would end it early.
    if (text.substr(at, 4) == "<!--") {
      const std::size_t end = text.find("-->", at + 4);
      if (end == std::string_view::npos) return std::unexpected(bad("unclosed comment"));
      at = end + 3;
      continue;
    }
    if (text.substr(at, 2) == "<?" || text.substr(at, 2) == "<!") {
      const std::size_t end = text.find('>', at);
      if (end == std::string_view::npos) return std::unexpected(bad("unclosed declaration"));
      at = end + 1;
      continue;
    }
    Tag tag;
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '/') {
      tag.closing = true;
      ++i;
    }
    const std::size_t name_start = i;
    while (i < text.size() && !is_space(text[i]) && text[i] != '>' && text[i] != '/') ++i;
    tag.name = std::string(text.substr(name_start, i - name_start));
    // An empty name, as in "<>" or "< path", fails the whole read.
    if (tag.name.empty()) return std::unexpected(bad("a tag without a name"));
    for (;;) {
      while (i < text.size() && is_space(text[i])) ++i;
      // Running out of text inside a tag is an error, not the end of input.
      if (i >= text.size()) return std::unexpected(bad("unclosed tag <" + tag.name + ">"));
      if (text[i] == '>') {
        ++i;
        break;
      }
      if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>') {
        tag.self_closing = true;
        i += 2;
        break;
      }
      const std::size_t key_start = i;
      while (i < text.size() && text[i] != '=' && !is_space(text[i]) && text[i] != '>') ++i;
      std::string key(text.substr(key_start, i - key_start));
      while (i < text.size() && is_space(text[i])) ++i;
      // Every attribute needs a value; a bare key fails here.
      if (i >= text.size() || text[i] != '=')
        return std::unexpected(bad("attribute " + key + " has no value"));
      ++i;
      while (i < text.size() && is_space(text[i])) ++i;
      if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) {
        return std::unexpected(bad("attribute " + key + " is not quoted"));
      }
      const char quote = text[i++];
      // The value ends at the next matching quote, so double-quoted values may hold single quotes
      // and the reverse.
      const std::size_t end = text.find(quote, i);
      if (end == std::string_view::npos)
        return std::unexpected(bad("attribute " + key + " is not closed"));
      tag.attributes.emplace_back(std::move(key), std::string(text.substr(i, end - i)));
      i = end + 1;
    }
    tags.push_back(std::move(tag));
    // Scanning resumes after the tag; closing tags have their attributes read the same way.
    at = i;
  }
  return tags;
}

// --- Painting attributes and shapes ------------------------------------------------------

using Paint = SvgPaint;

// Accepts only text that is exactly one number, with separators allowed around it: "2" passes,
// while "2px" and "1 2" fail.
std::optional<double> one_number(std::string_view text) {
  Numbers numbers(text);
  auto value = numbers.number();
  if (!value || !numbers.done()) return std::nullopt;
  return value;
}

// Applies a painting attribute to `paint`: true when `key` is one; an error
// for one whose value it cannot honour.
Result<bool> apply_paint(Paint& paint, const std::string& key, const std::string& value) {
  // Any value other than "none" only switches fill or stroke on; no colour is kept, so the shapes
  // paint with whatever source the painter uses.
  auto colour = [&](bool& on) {
    on = value != "none";
    return true;
  };
  if (key == "fill") return colour(paint.fill);
  if (key == "stroke") return colour(paint.stroke);
  if (key == "fill-rule") {
    if (value != "nonzero" && value != "evenodd") return std::unexpected(bad("fill-rule " + value));
    paint.even_odd = value == "evenodd";
    return true;
  }
  if (key == "stroke-width" || key == "stroke-miterlimit") {
    auto n = one_number(value);
    // Negative widths and miter limits fail; zero is accepted, and a stroke width of zero later
    // turns the stroke off.
    if (!n || *n < 0) return std::unexpected(bad(key + " " + value));
    (key == "stroke-width" ? paint.stroke_width : paint.miter_limit) = *n;
    return true;
  }
  if (key == "stroke-linecap") {
    if (value == "butt")
      paint.cap = SvgCap::butt;
    else if (value == "round")
      paint.cap = SvgCap::round;
    else if (value == "square")
      paint.cap = SvgCap::square;
    else
      return std::unexpected(bad("stroke-linecap " + value));
    return true;
  }
  if (key == "stroke-linejoin") {
    if (value == "miter")
      paint.join = SvgJoin::miter;
    else if (value == "round")
      paint.join = SvgJoin::round;
    else if (value == "bevel")
      paint.join = SvgJoin::bevel;
    else
      return std::unexpected(bad("stroke-linejoin " + value));
    return true;
  }
  // false tells the caller the key is not a painting attribute and leaves it to decide whether
  // that is allowed.
  return false;
}

// Attributes accepted on any element and then ignored.
bool harmless_attribute(std::string_view key) {
  return key == "xmlns" || key.starts_with("xmlns:") || key == "id" || key == "version" ||
         key == "class" || key == "role" || key.starts_with("aria-") || key.starts_with("data-");
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// An element's attributes: those that place and size it (`geometry`), read
// when asked; the rest must paint (and go into `paint`) or change nothing.
class ElementAttributes {
 public:
  // Holds references to the attribute list and the paint, so both must outlive it; parse_svg_icon
  // keeps them alive for as long as each instance is used.
  ElementAttributes(const Attributes& all, Paint& paint, std::span<const std::string_view> geometry)
      : all_(all), paint_(paint), geometry_(geometry) {}

  // Painting attributes are applied in order, so a repeated one ends with its last value. Geometry
  // keys are passed over whatever their value and are checked only when length reads them. Any
  // other key that neither paints nor is harmless fails the element.
  Result<void> check() {
    for (const auto& [key, value] : all_) {
      if (std::find(geometry_.begin(), geometry_.end(), key) != geometry_.end()) continue;
      auto painted = apply_paint(paint_, key, value);
      if (!painted) return std::unexpected(painted.error());
      if (!*painted && !harmless_attribute(key)) return std::unexpected(bad("attribute " + key));
    }
    return {};
  }
  // Returns the first value for key, or null when it is absent; the pointer is valid as long as
  // the attribute list.
  [[nodiscard]] const std::string* text(std::string_view key) const {
    for (const auto& [k, v] : all_) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  // A length; `fallback` when absent, an error when unreadable.
  Result<double> length(std::string_view key, double fallback = 0) const {
    const std::string* value = text(key);
    if (!value) return fallback;
    auto n = one_number(*value);
    if (!n) return std::unexpected(bad(std::string(key) + " " + *value));
    return *n;
  }

 private:
  const Attributes& all_;
  Paint& paint_;
  std::span<const std::string_view> geometry_;
};

// Four arcs from the rightmost point through the bottom, left and top points back to the start.
// Each arc is exactly a quarter turn, so append_arc makes each one a single cubic.
std::vector<SvgSegment> ellipse_outline(double cx, double cy, double rx, double ry) {
  std::vector<SvgSegment> out{{.kind = Kind::move, .x = cx + rx, .y = cy}};
  append_arc(out, {cx + rx, cy}, rx, ry, 0, false, true, {cx, cy + ry});
  append_arc(out, {cx, cy + ry}, rx, ry, 0, false, true, {cx - rx, cy});
  append_arc(out, {cx - rx, cy}, rx, ry, 0, false, true, {cx, cy - ry});
  append_arc(out, {cx, cy - ry}, rx, ry, 0, false, true, {cx + rx, cy});
  out.push_back({.kind = Kind::close});
  return out;
}

// Pairs of numbers become a move and then lines. An odd count fails: "0 0 5" reads 0,0 and then
// finds no y. Empty text yields an empty outline, which parse_svg_icon drops.
Result<std::vector<SvgSegment>> points_outline(const std::string& points, bool closed) {
  Numbers numbers(points);
  std::vector<SvgSegment> out;
  while (!numbers.done()) {
    auto x = numbers.number();
    auto y = numbers.number();
    if (!x || !y) return std::unexpected(bad("points " + points));
    out.push_back({.kind = out.empty() ? Kind::move : Kind::line, .x = *x, .y = *y});
  }
  if (closed && !out.empty()) out.push_back({.kind = Kind::close});
  return out;
}

// The outline of shape element `name`; none for one that draws nothing.
Result<std::optional<std::vector<SvgSegment>>> shape_outline(const std::string& name,
                                                             const ElementAttributes& a) {
  using Outline = std::optional<std::vector<SvgSegment>>;
  // Returns the first failed read among the values, so a shape reports its first unreadable
  // length.
  auto all = [](std::initializer_list<Result<double>> values) -> Result<void> {
    for (const auto& v : values) {
      if (!v) return std::unexpected(v.error());
    }
    return {};
  };
  if (name == "path") {
    const std::string* d = a.text("d");
    // A path without d draws nothing; one whose d cannot be read fails.
    if (!d) return Outline{};
    auto outline = parse_svg_path(*d);
    if (!outline) return std::unexpected(outline.error());
    return Outline{std::move(*outline)};
  }
  if (name == "circle" || name == "ellipse") {
    auto cx = a.length("cx"), cy = a.length("cy");
    auto rx = name == "circle" ? a.length("r") : a.length("rx");
    auto ry = name == "circle" ? a.length("r") : a.length("ry");
    if (auto ok = all({cx, cy, rx, ry}); !ok) return std::unexpected(ok.error());
    // Missing radii default to 0, so such a circle or ellipse draws nothing instead of failing.
    if (*rx <= 0 || *ry <= 0) return Outline{};
    return Outline{ellipse_outline(*cx, *cy, *rx, *ry)};
  }
  if (name == "rect") {
    auto x = a.length("x"), y = a.length("y"), w = a.length("width"), h = a.length("height");
    // -1 marks an absent radius, because lengths default to 0 and a given radius of 0 must stay
    // distinct from none.
    auto rx = a.length("rx", -1), ry = a.length("ry", -1);
    if (auto ok = all({x, y, w, h, rx, ry}); !ok) return std::unexpected(ok.error());
    if (*w <= 0 || *h <= 0) return Outline{};
    // One radius given stands for both; each at most half its side.
    double rxv = *rx >= 0 ? *rx : (*ry >= 0 ? *ry : 0);
    double ryv = *ry >= 0 ? *ry : rxv;
    // Example: rx="4" with no ry on a 6 by 10 rect gives 4 and 4, then rx is cut to 3 while ry
    // stays 4.
    rxv = std::min(rxv, *w / 2);
    ryv = std::min(ryv, *h / 2);
    // The outline starts just right of the top-left corner and goes along the top, down the right,
    // along the bottom and up the left, rounding each corner in turn.
    std::vector<SvgSegment> out{{.kind = Kind::move, .x = *x + rxv, .y = *y}};
    auto line = [&](double px, double py) {
      out.push_back({.kind = Kind::line, .x = px, .y = py});
    };
    auto corner = [&](Point2 from, Point2 to) {
      // With either radius zero no arc is added, and the straight edges meet at the sharp corners.
      if (rxv > 0 && ryv > 0) append_arc(out, from, rxv, ryv, 0, false, true, to);
    };
    const double right = *x + *w, bottom = *y + *h;
    line(right - rxv, *y);
    corner({right - rxv, *y}, {right, *y + ryv});
    line(right, bottom - ryv);
    corner({right, bottom - ryv}, {right - rxv, bottom});
    line(*x + rxv, bottom);
    corner({*x + rxv, bottom}, {*x, bottom - ryv});
    line(*x, *y + ryv);
    corner({*x, *y + ryv}, {*x + rxv, *y});
    out.push_back({.kind = Kind::close});
    return Outline{std::move(out)};
  }
  if (name == "line") {
    auto x1 = a.length("x1"), y1 = a.length("y1"), x2 = a.length("x2"), y2 = a.length("y2");
    if (auto ok = all({x1, y1, x2, y2}); !ok) return std::unexpected(ok.error());
    return Outline{std::vector<SvgSegment>{{.kind = Kind::move, .x = *x1, .y = *y1},
                                           {.kind = Kind::line, .x = *x2, .y = *y2}}};
  }
  // polyline and polygon
  const std::string* points = a.text("points");
  // polyline and polygon differ only in the closing segment.
  if (!points) return Outline{};
  auto outline = points_outline(*points, name == "polygon");
  if (!outline) return std::unexpected(outline.error());
  return Outline{std::move(*outline)};
}

// The attributes that give shape `name` its place and size.
std::span<const std::string_view> geometry_of(const std::string& name) {
  static constexpr std::string_view kPath[] = {"d"};
  static constexpr std::string_view kCircle[] = {"cx", "cy", "r"};
  static constexpr std::string_view kEllipse[] = {"cx", "cy", "rx", "ry"};
  static constexpr std::string_view kRect[] = {"x", "y", "width", "height", "rx", "ry"};
  static constexpr std::string_view kLine[] = {"x1", "y1", "x2", "y2"};
  static constexpr std::string_view kPoints[] = {"points"};
  if (name == "path") return kPath;
  if (name == "circle") return kCircle;
  if (name == "ellipse") return kEllipse;
  if (name == "rect") return kRect;
  if (name == "line") return kLine;
  // Any other name also lands here; callers pass only names that is_shape accepts.
  return kPoints;
}

bool is_shape(const std::string& name) {
  return name == "path" || name == "circle" || name == "ellipse" || name == "rect" ||
         name == "line" || name == "polyline" || name == "polygon";
}

}  // namespace

// Reads path data into segments in absolute coordinates. Each round takes a command letter, or
// repeats the last command when a number follows, so "M0 0 10 0 10 10" is a move followed by two
// lines.
Result<std::vector<SvgSegment>> parse_svg_path(std::string_view d) {
  Numbers in(d);
  std::vector<SvgSegment> out;
  Point2 current, start;
  // The last curve's second control point, for the smooth forms (S, T).
  std::optional<Point2> last_cubic, last_quad;
  // 0 means no command yet, so numbers before any letter fail.
  char command = 0;
  bool first = true;
  while (!in.done()) {
    if (auto c = in.command()) {
      command = *c;
    } else if (command == 0 || !in.number_next()) {
      return std::unexpected(bad(str_cat("path data \"", d, "\"")));
    } else if (command == 'M' || command == 'm') {
      // Pairs after a move are lines.
      command = command == 'M' ? 'L' : 'l';
    } else if (command == 'Z' || command == 'z') {
      return std::unexpected(bad(str_cat("path data \"", d, "\"")));
    }
    // Only the first command must be a move: "L1 1" on its own fails.
    if (first && command != 'M' && command != 'm') {
      return std::unexpected(bad(str_cat("path data \"", d, "\" does not start with a move")));
    }
    first = false;
    const bool relative = std::islower(static_cast<unsigned char>(command)) != 0;
    // Relative commands offset every point by the current point as it stood before the command;
    // for C, both controls and the end use the same origin.
    const double ox = relative ? current.x : 0, oy = relative ? current.y : 0;
    auto fail_here = [&] { return std::unexpected(bad(str_cat("path data \"", d, "\""))); };
    auto pair = [&]() -> std::optional<Point2> {
      auto x = in.number();
      auto y = in.number();
      if (!x || !y) return std::nullopt;
      return Point2{*x + ox, *y + oy};
    };
    // These are copied into last_cubic and last_quad after the switch, so S or T reflects a
    // control only when the command just before was a curve of its own kind; otherwise the current
    // point serves as the control.
    std::optional<Point2> next_cubic, next_quad;
    switch (std::toupper(static_cast<unsigned char>(command))) {
      case 'M': {
        auto p = pair();
        if (!p) return fail_here();
        out.push_back({.kind = Kind::move, .x = p->x, .y = p->y});
        current = start = *p;
        break;
      }
      case 'L': {
        auto p = pair();
        if (!p) return fail_here();
        out.push_back({.kind = Kind::line, .x = p->x, .y = p->y});
        current = *p;
        break;
      }
      case 'H':
      case 'V': {
        auto n = in.number();
        if (!n) return fail_here();
        const bool h = std::toupper(static_cast<unsigned char>(command)) == 'H';
        current = h ? Point2{*n + ox, current.y} : Point2{current.x, *n + oy};
        out.push_back({.kind = Kind::line, .x = current.x, .y = current.y});
        break;
      }
      case 'C':
      case 'S': {
        std::optional<Point2> c1;
        if (std::toupper(static_cast<unsigned char>(command)) == 'C') {
          c1 = pair();
        } else {
          // Example: with current (10,0) and last control (8,-2), the reflected control is (12,2).
          c1 = last_cubic ? Point2{2 * current.x - last_cubic->x, 2 * current.y - last_cubic->y}
                          : current;
        }
        auto c2 = pair();
        auto p = pair();
        if (!c1 || !c2 || !p) return fail_here();
        out.push_back({Kind::cubic, c1->x, c1->y, c2->x, c2->y, p->x, p->y});
        next_cubic = c2;
        current = *p;
        break;
      }
      case 'Q':
      case 'T': {
        std::optional<Point2> q;
        if (std::toupper(static_cast<unsigned char>(command)) == 'Q') {
          q = pair();
        } else {
          q = last_quad ? Point2{2 * current.x - last_quad->x, 2 * current.y - last_quad->y}
                        : current;
        }
        auto p = pair();
        if (!q || !p) return fail_here();
        // The same curve as a cubic: controls two thirds of the way to the quadratic's.
        out.push_back({Kind::cubic, current.x + 2.0 / 3 * (q->x - current.x),
                       current.y + 2.0 / 3 * (q->y - current.y), p->x + 2.0 / 3 * (q->x - p->x),
                       p->y + 2.0 / 3 * (q->y - p->y), p->x, p->y});
        // The quadratic control is kept for a following T, not the derived cubic ones: current
        // (0,0), control (3,3) and end (6,0) give cubic controls (2,2) and (4,2), while q stays
        // (3,3).
        next_quad = q;
        current = *p;
        break;
      }
      case 'A': {
        auto rx = in.number();
        auto ry = in.number();
        auto rotation = in.number();
        // Flags go through flag(), so the packed form "a1 1 0 011 1" reads large 0, sweep 1 and
        // the endpoint 1 1.
        auto large = in.flag();
        auto sweep = in.flag();
        auto p = pair();
        if (!rx || !ry || !rotation || !large || !sweep || !p) return fail_here();
        // The rotation is in degrees and the endpoint is already absolute; the arc is appended as
        // cubics.
        append_arc(out, current, *rx, *ry, *rotation, *large, *sweep, *p);
        current = *p;
        break;
      }
      case 'Z':
        out.push_back({.kind = Kind::close});
        // Closing returns the current point to the subpath's start, so a relative command after Z
        // measures from there.
        current = start;
        break;
      default:
        return std::unexpected(bad(str_cat("path command ", command)));
    }
    last_cubic = next_cubic;
    last_quad = next_quad;
  }
  return out;
}

// Reads all tags first, then checks them against the stack of open elements, whose entries carry
// the paint their children start from.
Result<SvgIcon> parse_svg_icon(std::string_view svg) {
  auto tags = read_tags(svg);
  if (!tags) return std::unexpected(tags.error());
  struct Level {
    std::string name;
    Paint paint;
  };
  SvgIcon icon;
  std::vector<Level> open;  // the elements entered, the innermost last
  bool seen_svg = false;
  std::string skipping;  // a <title> or <desc> whose text is passed over
  for (const Tag& tag : *tags) {
    // Everything inside a title or desc is ignored until a closing tag with the same name.
    if (!skipping.empty()) {
      if (tag.closing && tag.name == skipping) skipping.clear();
      continue;
    }
    if (tag.closing) {
      // A closing tag must match the innermost open element exactly.
      if (open.empty() || open.back().name != tag.name) {
        return std::unexpected(bad("</" + tag.name + "> closes nothing open"));
      }
      open.pop_back();
      continue;
    }
    if (tag.name == "title" || tag.name == "desc") {
      if (!tag.self_closing) skipping = tag.name;
      continue;
    }
    Paint paint;
    // The first element other than title or desc must be svg.
    if (!seen_svg) {
      if (tag.name != "svg") return std::unexpected(bad("not an <svg>"));
      seen_svg = true;
      // Its width and height are left to the caller's viewport.
      static constexpr std::string_view kSvgGeometry[] = {"viewBox", "width", "height"};
      ElementAttributes attributes(tag.attributes, paint, kSvgGeometry);
      if (auto ok = attributes.check(); !ok) return std::unexpected(ok.error());
      const std::string* view = attributes.text("viewBox");
      if (!view) return std::unexpected(bad("no viewBox"));
      // viewBox must be exactly four numbers with positive width and height, such as "0 0 24 24".
      Numbers n(*view);
      auto x = n.number(), y = n.number(), w = n.number(), h = n.number();
      if (!x || !y || !w || !h || !n.done() || *w <= 0 || *h <= 0) {
        return std::unexpected(bad("viewBox " + *view));
      }
      icon.view_x = *x;
      icon.view_y = *y;
      icon.view_width = *w;
      icon.view_height = *h;
    } else {
      // Once the root has closed nothing else may open, so a second root fails here; a nested svg
      // fails below as an unknown element.
      if (open.empty()) return std::unexpected(bad("<" + tag.name + "> outside the <svg>"));
      // Children start from the parent's paint, and their own attributes then override it during
      // check.
      paint = open.back().paint;
      const bool group = tag.name == "g";
      if (!group && !is_shape(tag.name)) return std::unexpected(bad("<" + tag.name + ">"));
      ElementAttributes attributes(
          tag.attributes, paint,
          group ? std::span<const std::string_view>() : geometry_of(tag.name));
      if (auto ok = attributes.check(); !ok) return std::unexpected(ok.error());
      if (!group) {
        auto outline = shape_outline(tag.name, attributes);
        if (!outline) return std::unexpected(outline.error());
        // Shapes with no outline, an empty outline, or neither fill nor stroke are dropped; a
        // stroke of width zero or less is switched off before the shape is kept.
        if (*outline && !(*outline)->empty() && (paint.fill || paint.stroke)) {
          if (paint.stroke_width <= 0) paint.stroke = false;
          icon.shapes.push_back(SvgShape{.outline = std::move(**outline), .paint = paint});
        }
      }
    }
    // Self-closing elements are never entered, so they need no closing tag.
    if (!tag.self_closing) open.push_back({tag.name, paint});
  }
  // Empty input, or input with only comments, fails here, as does any element left open.
  if (!seen_svg) return std::unexpected(bad("not an <svg>"));
  if (!open.empty()) return std::unexpected(bad("<" + open.back().name + "> is not closed"));
  return icon;
}

// Draws with the context's current source, so the caller's colour tints every shape; the context
// state is saved and restored around the whole icon.
void draw_svg_icon(cairo_t* cr, const SvgIcon& icon, double width, double height) {
  if (icon.view_width <= 0 || icon.view_height <= 0) return;
  // Example: a 24 by 24 view in a 48 by 32 box scales by 4/3 to 32 by 32 and is shifted 8 to the
  // right and 0 down to centre it.
  const double scale = std::min(width / icon.view_width, height / icon.view_height);
  cairo_save(cr);
  cairo_translate(cr, (width - icon.view_width * scale) / 2,
                  (height - icon.view_height * scale) / 2);
  cairo_scale(cr, scale, scale);
  // The viewBox origin is moved to the box corner last, so outlines are drawn in view coordinates.
  cairo_translate(cr, -icon.view_x, -icon.view_y);
  for (const SvgShape& shape : icon.shapes) {
    // Each shape starts a fresh path; the preserve calls below keep the path for the stroke, and
    // the path is cleared after both.
    cairo_new_path(cr);
    for (const SvgSegment& s : shape.outline) {
      switch (s.kind) {
        case Kind::move:
          cairo_move_to(cr, s.x, s.y);
          break;
        case Kind::line:
          cairo_line_to(cr, s.x, s.y);
          break;
        case Kind::cubic:
          cairo_curve_to(cr, s.x1, s.y1, s.x2, s.y2, s.x, s.y);
          break;
        case Kind::close:
          cairo_close_path(cr);
          break;
      }
    }
    const SvgPaint& paint = shape.paint;
    // Fill comes first, so the stroke is painted over the fill's edge.
    if (paint.fill) {
      cairo_set_fill_rule(cr, paint.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_fill_preserve(cr);
    }
    if (paint.stroke) {
      cairo_set_line_width(cr, paint.stroke_width);
      cairo_set_line_cap(cr, paint.cap == SvgCap::round    ? CAIRO_LINE_CAP_ROUND
                             : paint.cap == SvgCap::square ? CAIRO_LINE_CAP_SQUARE
                                                           : CAIRO_LINE_CAP_BUTT);
      cairo_set_line_join(cr, paint.join == SvgJoin::round   ? CAIRO_LINE_JOIN_ROUND
                              : paint.join == SvgJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                             : CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr, paint.miter_limit);
      cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
  }
  cairo_restore(cr);
}

}  // namespace vorn::ui::paint_detail
