/*
 * Builds the TextSystem on Pango, Cairo and fontconfig. make_layout turns text plus its TextRun
 * styling into a one-paragraph PangoLayout whose attributes cover consecutive byte ranges.
 * PangoTextSystem shapes lines through that layout, reads each character's x and the line's
 * extents, and caches each result under a byte string built from all of its inputs. Wrapping
 * reuses the cached shaped line, asks a second, width-limited layout where its rows start, turns
 * those byte offsets into glyph numbers, and measures an ellipsis in the style of the last kept
 * glyph before finish_wrapped_line completes the result. Fonts added at run time are written to a
 * temporary folder and registered with fontconfig, after which both caches and the context are
 * rebuilt.
 */
#include "ui/paint/pango_text_system.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

#include "base/utf8.h"
#include "ui/paint/pango_internal.h"

namespace vorn::ui {
namespace detail {

// Standard HSL to RGB with every component clamped to [0,1] and hue as a fraction of a full turn.
// Example: h=0, s=1, l=0.5 gives q=1, p=0; red is hue(1/3)=q=1, green is hue(0)=0, blue is
// hue(-1/3), wrapped to 2/3, which is p=0, so (1,0,0).
Rgba to_rgba(Hsla c) {
  auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  double h = clamp01(c.h), s = clamp01(c.s), l = clamp01(c.l);
  // Zero saturation is a grey: every channel equals the lightness.
  if (s <= 0) return Rgba{l, l, l, clamp01(c.a)};
  double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  double p = 2 * l - q;
  auto hue = [&](double t) {
    // h is already clamped and the offsets are at most a third, so one wrap brings t back into
    // [0,1].
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  return Rgba{hue(h + 1.0 / 3), hue(h), hue(h - 1.0 / 3), clamp01(c.a)};
}

// Grey antialiasing, no hinting and unhinted metrics keep glyph widths fractional, so measured x
// positions do not snap to device pixels.
void configure_context(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  // Pango keeps its own copy of the options, so ours can be destroyed right after.
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  // At 96 dpi, with sizes set as absolute, a font_size in px maps straight to Pango units.
  pango_cairo_context_set_resolution(context, 96);
  pango_context_set_round_glyph_positions(context, FALSE);
}

namespace {

// Maps [0,1] to Pango's 16-bit channel, rounding to nearest: 0.5 becomes 32768.
guint16 channel(double v) {
  return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
}

// Every colour needs two attributes over the same byte range, one for RGB and one for alpha; the
// list takes ownership of each inserted attribute.
void add_colour(PangoAttrList* list, Hsla colour, unsigned start, unsigned end, bool background) {
  Rgba c = to_rgba(colour);
  PangoAttribute* rgb = background
                            ? pango_attr_background_new(channel(c.r), channel(c.g), channel(c.b))
                            : pango_attr_foreground_new(channel(c.r), channel(c.g), channel(c.b));
  PangoAttribute* alpha = background ? pango_attr_background_alpha_new(channel(c.a))
                                     : pango_attr_foreground_alpha_new(channel(c.a));
  for (PangoAttribute* a : {rgb, alpha}) {
    a->start_index = start;
    a->end_index = end;
    pango_attr_list_insert(list, a);
  }
}

void add(PangoAttrList* list, PangoAttribute* a, unsigned start, unsigned end) {
  a->start_index = start;
  a->end_index = end;
  pango_attr_list_insert(list, a);
}

// A "... Mono" family that is not installed falls back to fontconfig's
// monospace rather than its sans, so columns of key names still line up.
std::string family_list(std::string_view family) {
  std::string out(family);
  constexpr std::string_view kMono = " Mono";
  // The length test keeps a family named only " Mono" unchanged; "Geist Mono" becomes "Geist
  // Mono,monospace".
  if (family.size() > kMono.size() && family.ends_with(kMono)) out += ",monospace";
  return out;
}

}  // namespace

GPtr<PangoLayout> make_layout(PangoContext* context, std::string_view text, float font_size,
                              std::span<const TextRun> runs) {
  GPtr<PangoLayout> layout(pango_layout_new(context));
  PangoLayout* l = layout.get();
  pango_layout_set_single_paragraph_mode(l, TRUE);
  // Invalid bytes become "?" one for one, and so does NUL (Pango would end
  // the text there), so byte offsets stay where they were.
  std::string clean;
  if (!is_valid_utf8(text)) {
    clean.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t before = i;
      char32_t c = decode_next(text, i);
      // decode_next also yields U+FFFD for a genuine encoded U+FFFD, so only a result whose three
      // source bytes differ is treated as invalid. Example: "a\xFFb" becomes "a?b", still three
      // bytes.
      if (c == 0xFFFD && text.substr(before, 3) != "\xEF\xBF\xBD") {
        clean.push_back('?');
        // Only the first bad byte is replaced; decoding resumes at the next byte.
        i = before + 1;
      } else {
        clean.append(text.substr(before, i - before));
      }
    }
    text = clean;
  }
  if (text.find('\0') != std::string_view::npos) {
    // If the text was valid, clean is still empty and text still views the caller's bytes, so they
    // are copied before replacing.
    if (clean.data() != text.data()) clean.assign(text);
    std::replace(clean.begin(), clean.end(), '\0', '?');
    text = clean;
  }
  // The length is passed explicitly, so the text need not be NUL-terminated.
  pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));

  PangoFontDescription* base = pango_font_description_new();
  // With no runs, the whole text uses the default family; otherwise the first run's family becomes
  // the base.
  pango_font_description_set_family(
      base, runs.empty() ? "Geist" : family_list(runs[0].font.family).c_str());
  // Pango sizes are in 1/PANGO_SCALE units; the absolute setter makes font_size pixels rather than
  // points.
  pango_font_description_set_absolute_size(base, font_size * PANGO_SCALE);
  pango_layout_set_font_description(l, base);
  pango_font_description_free(base);

  PangoAttrList* list = pango_attr_list_new();
  // Runs cover consecutive bytes from 0. A run reaching past the text is cut at its end, later
  // runs are dropped, and empty runs are skipped. Example: five bytes with runs of 3 and 4 give
  // [0,3) and [3,5).
  std::size_t at = 0;
  for (const TextRun& run : runs) {
    if (at >= text.size()) break;
    auto start = static_cast<unsigned>(at);
    auto end = static_cast<unsigned>(std::min(at + run.len, text.size()));
    at += run.len;
    if (start == end) continue;
    add(list, pango_attr_family_new(family_list(run.font.family).c_str()), start, end);
    add(list, pango_attr_size_new_absolute(static_cast<int>(font_size * PANGO_SCALE)), start, end);
    // Weights are rounded and held to the 100–1000 range that PangoWeight spans.
    int weight = std::clamp(static_cast<int>(std::lround(run.font.weight.value)), 100, 1000);
    add(list, pango_attr_weight_new(static_cast<PangoWeight>(weight)), start, end);
    add(list, pango_attr_style_new(run.font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL),
        start, end);
    add_colour(list, run.colour, start, end, false);
    if (run.background) add_colour(list, *run.background, start, end, true);
    if (run.underline) {
      add(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
      if (run.underline->colour) {
        Rgba c = to_rgba(*run.underline->colour);
        add(list, pango_attr_underline_color_new(channel(c.r), channel(c.g), channel(c.b)), start,
            end);
      }
    }
    if (run.strikethrough) {
      add(list, pango_attr_strikethrough_new(TRUE), start, end);
      if (run.strikethrough->colour) {
        Rgba c = to_rgba(*run.strikethrough->colour);
        add(list, pango_attr_strikethrough_color_new(channel(c.r), channel(c.g), channel(c.b)),
            start, end);
      }
    }
  }
  // The layout holds its own reference to the list, so ours is released at once.
  pango_layout_set_attributes(l, list);
  pango_attr_list_unref(list);
  return layout;
}

}  // namespace detail

namespace {

using detail::GPtr;

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The x of every character of a one-line layout, by byte offset, in text order.
std::vector<GlyphPosition> glyph_positions(PangoLayout* layout) {
  std::vector<GlyphPosition> out;
  const char* text = pango_layout_get_text(layout);
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  std::vector<int> widths;
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
    // A null run ends a line; continue in a do-while still runs the advance in the condition.
    if (!run) continue;
    PangoRectangle logical;
    pango_layout_iter_get_run_extents(it, nullptr, &logical);
    int chars = run->item->num_chars;
    widths.assign(static_cast<std::size_t>(chars), 0);
    pango_glyph_item_get_logical_widths(run, text, widths.data());
    // An odd bidi level means right-to-left: x starts at the run's right edge and each character's
    // width is subtracted before it is recorded.
    bool rtl = run->item->analysis.level % 2 == 1;
    double x = rtl ? logical.x + logical.width : logical.x;
    std::string_view run_text(text + run->item->offset,
                              static_cast<std::size_t>(run->item->length));
    std::size_t i = 0;
    // k counts characters and i counts bytes; decode_next moves i to the next character's first
    // byte so each recorded index starts a character.
    for (int k = 0; k < chars && i < run_text.size(); ++k) {
      std::size_t index = static_cast<std::size_t>(run->item->offset) + i;
      if (rtl) x -= widths[static_cast<std::size_t>(k)];
      out.push_back(GlyphPosition{index, static_cast<float>(x / PANGO_SCALE)});
      if (!rtl) x += widths[static_cast<std::size_t>(k)];
      std::size_t before = i;
      (void)decode_next(run_text, i);
      // Forces progress if decoding does not advance.
      if (i == before) ++i;
    }
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
  // Runs come in visual order, so mixed-direction text is re-sorted into byte order for the binary
  // searches on glyphs.
  std::stable_sort(out.begin(), out.end(), [](const GlyphPosition& a, const GlyphPosition& b) {
    return a.index < b.index;
  });
  return out;
}

class PangoTextSystem final : public TextSystem {
 public:
  explicit PangoTextSystem(PangoTextOptions options) {
    // Without system fonts the config starts empty and holds only faces later given to add_fonts.
    config_ = options.system_fonts ? FcInitLoadConfigAndFonts() : FcConfigCreate();
    if (!options.system_fonts) FcConfigBuildFonts(config_);
    font_map_.reset(pango_cairo_font_map_new());
    // The font map uses this system's own config, so added faces are seen only through it.
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(font_map_.get()), config_);
    context_.reset(pango_font_map_create_context(font_map_.get()));
    detail::configure_context(context_.get());
  }
  // The context and font map are released before the config they were built on is destroyed.
  ~PangoTextSystem() override {
    context_.reset();
    font_map_.reset();
    FcConfigDestroy(config_);
    if (!font_dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(font_dir_, ignored);
    }
  }

  Result<void> add_fonts(std::span<const std::span<const std::uint8_t>> faces) override {
    // fontconfig reads faces from files: they go to a folder of this process's own.
    if (font_dir_.empty()) {
      // mkdtemp replaces the X's in place, which is why the pattern lives in a writable string.
      std::string pattern = (std::filesystem::temp_directory_path() / "vorn-fonts-XXXXXX").string();
      if (!mkdtemp(pattern.data())) return std::unexpected(io_error(errno, "create a font folder"));
      font_dir_ = pattern;
    }
    for (const auto& face : faces) {
      // files_ keeps counting across calls, so face files never overwrite earlier ones.
      std::filesystem::path file = font_dir_ / str_face(files_++);
      {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(face.data()),
                  static_cast<std::streamsize>(face.size()));
        if (!out) return fail(ErrorKind::io, 0, "cannot write a font face");
      }
      int count = 0;
      // Parsing face 0 checks that the bytes are a font; a rejected file is deleted.
      FcPattern* p =
          FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, &count);
      if (!p) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return fail(ErrorKind::invalid, 0, "not a font face");
      }
      FcPatternDestroy(p);
      if (!FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(file.c_str())))
        return fail(ErrorKind::invalid, 0, "font face not taken");
    }
    // Cached shapes and the old context were built before the new faces existed, so both caches
    // are dropped and a fresh context is made.
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(font_map_.get()));
    lines_.clear();
    wrapped_.clear();
    shaping_changed();
    context_.reset(pango_font_map_create_context(font_map_.get()));
    detail::configure_context(context_.get());
    return {};
  }

  ShapedLine shape_line(std::string_view text, float font_size,
                        std::span<const TextRun> runs) override {
    std::string key = cache_key(text, font_size, runs);
    if (auto it = lines_.find(key); it != lines_.end()) return it->second;
    ShapedLine line = shape_uncached(text, font_size, runs);
    // A full cache is emptied whole rather than evicting single entries.
    if (lines_.size() >= kCacheSize) lines_.clear();
    lines_.emplace(std::move(key), line);
    return line;
  }

  Result<WrappedLine> shape_wrapped(std::string_view text, float font_size,
                                    std::span<const TextRun> runs,
                                    const WrapOptions& options) override {
    std::string key = cache_key(text, font_size, runs);
    // Absent options are written as -1 and 0 so they differ from any real width; failed wraps are
    // not cached.
    append_pod(key, options.width.value_or(-1));
    append_pod(key, options.max_rows.value_or(0));
    append_pod(key, options.ellipsis);
    if (auto it = wrapped_.find(key); it != wrapped_.end()) return it->second;
    auto w = wrap_uncached(text, font_size, runs, options);
    if (w) {
      if (wrapped_.size() >= kCacheSize) wrapped_.clear();
      wrapped_.emplace(std::move(key), *w);
    }
    return w;
  }

 private:
  // Shaped text is kept for the next frames, which mostly ask the same.
  static constexpr std::size_t kCacheSize = 4096;

  template <class T>
  static void append_pod(std::string& out, const T& v) {
    // Keys compare the raw bytes of each value, so two requests share an entry only when their
    // inputs are bytewise equal.
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  static void append_colour(std::string& out, const std::optional<Hsla>& c) {
    // The presence byte keeps an absent colour from matching a present one whose bytes happen to
    // follow.
    out.push_back(c ? 1 : 0);
    if (c) {
      append_pod(out, c->h);
      append_pod(out, c->s);
      append_pod(out, c->l);
      append_pod(out, c->a);
    }
  }
  static std::string cache_key(std::string_view text, float font_size,
                               std::span<const TextRun> runs) {
    std::string key;
    key.reserve(text.size() + 16 + runs.size() * 48);
    // Lengths before variable text keep boundaries unambiguous: "ab"+"c" and "a"+"bc" give
    // different keys.
    append_pod(key, text.size());
    key.append(text);
    append_pod(key, font_size);
    for (const TextRun& r : runs) {
      append_pod(key, r.len);
      append_pod(key, r.font.family.size());
      key.append(r.font.family);
      append_pod(key, r.font.weight.value);
      append_pod(key, r.font.italic);
      append_colour(key, r.colour);
      append_colour(key, r.background);
      for (const auto& d : {r.underline, r.strikethrough}) {
        key.push_back(d ? 1 : 0);
        if (d) {
          append_pod(key, d->thickness);
          append_colour(key, d->colour);
        }
      }
    }
    return key;
  }

  ShapedLine shape_uncached(std::string_view text, float font_size, std::span<const TextRun> runs) {
    ShapedLine line;
    line.text = std::string(text);
    line.font_size = font_size;
    line.runs.assign(runs.begin(), runs.end());
    GPtr<PangoLayout> layout = detail::make_layout(context_.get(), text, font_size, runs);
    line.glyphs = glyph_positions(layout.get());
    PangoRectangle logical;
    pango_layout_line_get_extents(pango_layout_get_line_readonly(layout.get(), 0), nullptr,
                                  &logical);
    line.width = static_cast<float>(logical.width) / PANGO_SCALE;
    // logical.y is the line's top relative to the baseline, negative above it. Example: y=-12 px
    // and height 16 px give ascent 12 and descent 4.
    line.ascent = static_cast<float>(-logical.y) / PANGO_SCALE;
    line.descent = static_cast<float>(logical.height + logical.y) / PANGO_SCALE;
    auto native = std::make_shared<detail::PangoNative>();
    // The extra reference keeps this line's context alive for the painter after add_fonts replaces
    // context_.
    native->context.reset(PANGO_CONTEXT(g_object_ref(context_.get())));
    line.native = std::move(native);
    return line;
  }

  Result<WrappedLine> wrap_uncached(std::string_view text, float font_size,
                                    std::span<const TextRun> runs, const WrapOptions& options) {
    if (text.find('\n') != std::string_view::npos)
      return fail(ErrorKind::invalid, 0, "a wrapped line holds no line break");
    WrappedLine w;
    // The unwrapped line comes through the cache and supplies the glyphs all rows index into.
    w.line = shape_line(text, font_size, runs);
    const auto& g = w.line.glyphs;
    // With exactly one row allowed, no row breaks are looked up and the single row spans every
    // glyph.
    const bool by_characters = options.max_rows == std::size_t{1};
    // Glyph number of a byte offset (the first at or after it).
    auto glyph_at = [&](std::size_t index) {
      return static_cast<std::size_t>(
          std::lower_bound(g.begin(), g.end(), index,
                           [](const GlyphPosition& p, std::size_t i) { return p.index < i; }) -
          g.begin());
    };

    std::vector<std::size_t> starts{0};  // glyph numbers
    if (options.width && !by_characters && !g.empty()) {
      GPtr<PangoLayout> wrapped = detail::make_layout(context_.get(), text, font_size, runs);
      // The width is in Pango units and at least 1.
      pango_layout_set_width(wrapped.get(),
                             std::max(1, static_cast<int>(*options.width * PANGO_SCALE)));
      // Rows break between words, and inside a word only when it alone is too wide.
      pango_layout_set_wrap(wrapped.get(), PANGO_WRAP_WORD_CHAR);
      for (GSList* l = pango_layout_get_lines_readonly(wrapped.get()); l; l = l->next) {
        auto* row = static_cast<PangoLayoutLine*>(l->data);
        auto start = static_cast<std::size_t>(row->start_index);
        if (start == 0 || start >= text.size()) continue;
        std::size_t k = glyph_at(start);
        // Only strictly increasing glyph numbers inside the line become row starts; starts[0] is
        // always glyph 0.
        if (k > starts.back() && k < g.size()) starts.push_back(k);
      }
    }
    float ellipsis_width = 0;
    if (options.ellipsis && !starts.empty()) {
      // The ellipsis takes the style of the text it follows: the last glyph
      // of the last row kept.
      const std::size_t keep = std::min(
          std::max<std::size_t>(options.max_rows.value_or(starts.size()), 1), starts.size());
      const std::size_t b = starts[keep - 1];
      const std::size_t e = by_characters || keep >= starts.size() ? g.size() : starts[keep];
      // The byte of the last glyph in the last kept row; an empty row falls back to byte 0.
      const std::size_t cut_byte = e > b ? g[e - 1].index : 0;
      auto style = slice_runs(runs, cut_byte, cut_byte + 1);
      if (style.empty() && !runs.empty()) style.push_back(runs.back());
      // The style run must cover every byte of the ellipsis.
      if (!style.empty()) style[0].len = kEllipsis.size();
      // Measured through shape_line, so the same ellipsis is shaped once.
      ellipsis_width = shape_line(kEllipsis, font_size, style).width;
    }
    finish_wrapped_line(w, text, starts, options, ellipsis_width);
    return w;
  }

  static std::string str_face(std::size_t n) { return "face-" + std::to_string(n) + ".ttf"; }

  // Owned here and destroyed in the destructor after the font map.
  FcConfig* config_ = nullptr;
  GPtr<PangoFontMap> font_map_;
  GPtr<PangoContext> context_;
  // Empty until the first add_fonts, which is also when the destructor starts removing it.
  std::filesystem::path font_dir_;
  std::size_t files_ = 0;
  std::unordered_map<std::string, ShapedLine> lines_;
  std::unordered_map<std::string, WrappedLine> wrapped_;
};

}  // namespace

// The only way to create the system; callers see it through the TextSystem interface.
std::unique_ptr<TextSystem> make_pango_text_system(PangoTextOptions options) {
  return std::make_unique<PangoTextSystem>(options);
}

}  // namespace vorn::ui
