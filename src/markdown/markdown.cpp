#include "markdown/markdown.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>

namespace vorn::markdown {

namespace {

constexpr bool is_marker_byte(char c) {
  return c == '*' || c == '=' || c == '~' || c == '`';
}

struct Opener {
  std::string_view marker;
  InlineStyle style;
};

// The opener at `i`, tried in the order the dialect fixes: the two-byte
// markers first, then the one-byte ones.
std::optional<Opener> opener_at(std::string_view text, std::size_t i) {
  if (text.size() - i >= 2) {
    std::string_view two = text.substr(i, 2);
    if (two == "**") return Opener{"**", InlineStyle::Bold};
    if (two == "==") return Opener{"==", InlineStyle::Mark};
    if (two == "~~") return Opener{"~~", InlineStyle::Strike};
  }
  if (text[i] == '*') return Opener{"*", InlineStyle::Italic};
  if (text[i] == '`') return Opener{"`", InlineStyle::Code};
  return std::nullopt;
}

// A hidden heading prefix: the hashes and the one space after them.
struct HeadingPrefix {
  std::size_t start = 0;
  std::size_t len = 0;
};

// Level of the line `line` (0 for body text); `prefix_len` receives the hidden bytes.
std::uint8_t heading_level_of(std::string_view line, std::size_t& prefix_len) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == '#') ++n;
  if (n >= 1 && n <= 3 && n < line.size() && line[n] == ' ') {
    prefix_len = n + 1;
    return static_cast<std::uint8_t>(n);
  }
  prefix_len = 0;
  return 0;
}

}  // namespace

std::string_view marker_of(InlineStyle style) {
  switch (style) {
    case InlineStyle::Bold:
      return "**";
    case InlineStyle::Italic:
      return "*";
    case InlineStyle::Code:
      return "`";
    case InlineStyle::Mark:
      return "==";
    case InlineStyle::Strike:
      return "~~";
  }
  return "";
}

std::vector<InlineSpan> parse_inline_spans(std::string_view text) {
  std::vector<InlineSpan> spans;
  std::size_t i = 0;
  while (i < text.size()) {
    // Every marker is ASCII, so jumping to the next marker byte skips whole
    // characters exactly as stepping one character at a time would.
    while (i < text.size() && !is_marker_byte(text[i])) ++i;
    if (i == text.size()) break;
    std::optional<Opener> opener = opener_at(text, i);
    if (!opener) {
      ++i;  // a lone "=" or "~"
      continue;
    }
    const std::size_t k = opener->marker.size();
    const std::size_t content_start = i + k;
    const std::size_t close = text.find(opener->marker, content_start);
    if (close != std::string_view::npos && close > content_start &&
        std::memchr(text.data() + content_start, '\n', close - content_start) == nullptr) {
      spans.push_back(InlineSpan{.open = {i, content_start},
                                 .content = {content_start, close},
                                 .close = {close, close + k},
                                 .style = opener->style});
      i = close + k;
    } else {
      i += k;  // the opener's bytes go as a whole: a failed "**" is not tried as two "*"
    }
  }
  return spans;
}

MarkdownModel parse_markdown(std::string_view text) {
  MarkdownModel model;
  const std::vector<InlineSpan> spans = parse_inline_spans(text);

  std::vector<HeadingPrefix> prefixes;
  for (std::size_t line_start = 0;;) {
    std::size_t nl = text.find('\n', line_start);
    std::size_t line_end = nl == std::string_view::npos ? text.size() : nl;
    std::size_t prefix_len = 0;
    model.heading_levels.push_back(
        heading_level_of(text.substr(line_start, line_end - line_start), prefix_len));
    if (prefix_len > 0) prefixes.push_back({line_start, prefix_len});
    if (nl == std::string_view::npos) break;
    line_start = nl + 1;
  }

  model.display_text.reserve(text.size());
  model.runs.reserve(spans.size());
  model.segments.reserve(2 * spans.size() + prefixes.size() + 1);
  auto show = [&](std::size_t source_start, std::size_t len) {
    model.segments.push_back({source_start, model.display_text.size(), len});
    model.display_text.append(text.substr(source_start, len));
  };

  std::size_t o = 0;
  std::size_t next_span = 0;
  std::size_t next_prefix = 0;
  while (o < text.size()) {
    const bool have_span = next_span < spans.size();
    const bool have_prefix = next_prefix < prefixes.size();
    if (!have_span && !have_prefix) {
      show(o, text.size() - o);
      break;
    }
    // A prefix starts with "#", a span with a marker byte: they never start together.
    const bool prefix_first =
        have_prefix && (!have_span || prefixes[next_prefix].start < spans[next_span].open.start);
    const std::size_t stop =
        prefix_first ? prefixes[next_prefix].start : spans[next_span].open.start;
    assert(stop >= o);
    if (stop > o) show(o, stop - o);
    if (prefix_first) {
      o = stop + prefixes[next_prefix].len;
      ++next_prefix;
    } else {
      const InlineSpan& span = spans[next_span];
      const std::size_t d = model.display_text.size();
      show(span.content.start, span.content.size());
      model.runs.push_back({d, d + span.content.size(), span.style});
      o = span.close.end;
      ++next_span;
    }
  }
  return model;
}

PlainText strip_markdown(std::string_view text) {
  PlainText out;
  out.text.reserve(text.size());
  std::size_t copied = 0;
  for (const InlineSpan& span : parse_inline_spans(text)) {
    out.text.append(text.substr(copied, span.open.start - copied));
    const std::size_t start = out.text.size();
    out.text.append(text.substr(span.content.start, span.content.size()));
    out.runs.push_back({start, out.text.size(), span.style});
    copied = span.close.end;
  }
  out.text.append(text.substr(copied));
  return out;
}

std::size_t MarkdownModel::to_display(std::size_t source) const {
  if (segments.empty() || source < segments.front().source_start) return 0;
  // The first segment whose source end is at or after `source`.
  auto it = std::partition_point(segments.begin(), segments.end(), [&](const OffsetSegment& s) {
    return s.source_start + s.len < source;
  });
  if (it == segments.end()) return segments.back().display_start + segments.back().len;
  if (source < it->source_start) {
    // In the hidden stretch before `it`; `it` is not the first segment here.
    const OffsetSegment& prev = *(it - 1);
    return prev.display_start + prev.len;
  }
  return it->display_start + (source - it->source_start);
}

std::size_t MarkdownModel::to_source(std::size_t display) const {
  if (segments.empty() || display < segments.front().display_start) return 0;
  auto it = std::partition_point(segments.begin(), segments.end(), [&](const OffsetSegment& s) {
    return s.display_start + s.len < display;
  });
  if (it == segments.end()) return segments.back().source_start + segments.back().len;
  return it->source_start + (display - it->display_start);
}

}  // namespace vorn::markdown
