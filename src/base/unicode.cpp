/*
 * Unicode helpers over UTF-8 built on ICU. The property queries pass a scalar straight to ICU,
 * while trimming and splitting walk the text one scalar at a time through decode_next. Case
 * mapping runs a UCaseMap function into a buffer, retrying once with the size ICU asks for.
 * Grapheme boundaries come from one character break iterator cached per thread; GraphemeCursor
 * points it at a fresh UText for each call and detaches it afterwards. When ICU cannot open the
 * iterator or the text, the boundary functions fall back to scalar boundaries.
 */
#include "base/unicode.h"

#include <unicode/ubrk.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <cassert>
#include <memory>

#include "base/utf8.h"

namespace vorn {

// u_isUWhiteSpace tests the White_Space property, which covers no-break, em and ideographic spaces
// as well as ASCII ones.
bool is_white_space(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  // All three number categories count, so letter numbers such as Roman numerals and fractions like
  // one half are numeric too.
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode_next(text, next))) break;
    begin = next;
  }
  // The backward loop steps from end-1 over continuation bytes (10xxxxxx) to the lead byte of the
  // last scalar, never below begin, then decodes from there. A trailing U+3000 takes three bytes,
  // so start moves back two and end drops by three.
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    if (!is_white_space(decode_next(text, probe))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  // npos means no piece is open. A White_Space scalar closes an open piece at its own start, and
  // any other scalar opens one, so runs of space never yield empty pieces.
  std::size_t piece_start = std::string_view::npos;
  while (i < text.size()) {
    std::size_t start = i;
    bool space = is_white_space(decode_next(text, i));
    if (space && piece_start != std::string_view::npos) {
      pieces.push_back(text.substr(piece_start, start - piece_start));
      piece_start = std::string_view::npos;
    } else if (!space && piece_start == std::string_view::npos) {
      piece_start = start;
    }
  }
  // The final piece has no space after it to close it; empty or all-space text yields no pieces.
  if (piece_start != std::string_view::npos) pieces.push_back(text.substr(piece_start));
  return pieces;
}

namespace {

using CaseMapFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// The text itself when ICU cannot map it, so a caller never loses the input.
std::string map_case(std::string_view text, CaseMapFn fn) {
  UErrorCode status = U_ZERO_ERROR;
  // An empty locale name selects the root locale's case rules.
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                           &ucasemap_close);
  if (U_FAILURE(status)) return std::string(text);
  // Sixteen spare bytes leave room for small expansions, such as ß becoming SS, without a second
  // call.
  std::string out(text.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    int32_t len = fn(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                     static_cast<int32_t>(text.size()), &status);
    // On overflow ICU returns the full length it needs; the buffer is sized to exactly that and
    // the call repeats. An exact-size buffer gets no terminating NUL, which ICU reports as a
    // warning that U_FAILURE does not count.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(len), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(len));
    return out;
  }
  // Reached only when the second call overflows as well.
  return std::string(text);
}

}  // namespace

std::string to_lower_full(std::string_view text) {
  return map_case(text, &ucasemap_utf8ToLower);
}

std::string to_upper_full(std::string_view text) {
  return map_case(text, &ucasemap_utf8ToUpper);
}

namespace {

struct BreakIteratorCloser {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
struct UTextCloser {
  void operator()(UText* t) const { utext_close(t); }
};

// A character break iterator set on `text`; opened once per thread, since
// opening one loads ICU's rules.
class GraphemeCursor {
 public:
  explicit GraphemeCursor(std::string_view text) {
    // Opening a break iterator loads ICU's rules, so each thread opens one and every cursor on
    // that thread shares it.
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> cached;
    UErrorCode status = U_ZERO_ERROR;
    if (!cached) {
      cached.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
      // A failed open leaves the cache empty, so the next cursor tries again.
      if (U_FAILURE(status)) cached.reset();
    }
    it_ = cached.get();
    status = U_ZERO_ERROR;
    text_.reset(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (it_ && U_SUCCESS(status)) {
      ubrk_setUText(it_, text_.get(), &status);
      ok_ = U_SUCCESS(status);
    }
  }
  ~GraphemeCursor() {
    // Detach the shared iterator from our UText before it is closed.
    if (ok_) {
      // The empty text is static because the shared iterator stays set on it after this cursor is
      // gone.
      static const UChar empty[1] = {0};
      UErrorCode status = U_ZERO_ERROR;
      ubrk_setText(it_, empty, 0, &status);
    }
  }
  GraphemeCursor(const GraphemeCursor&) = delete;
  GraphemeCursor& operator=(const GraphemeCursor&) = delete;

  bool ok() const { return ok_; }
  UBreakIterator* get() const { return it_; }

 private:
  UBreakIterator* it_ = nullptr;
  std::unique_ptr<UText, UTextCloser> text_;
  bool ok_ = false;
};

// Fallback when ICU cannot give an iterator: scalar boundaries.
std::size_t next_scalar(std::string_view text, std::size_t offset) {
  std::size_t i = offset;
  decode_next(text, i);
  return i;
}
std::size_t prev_scalar(std::string_view text, std::size_t offset) {
  // offset must be above 0; prev_grapheme_boundary returns before calling this when offset is 0.
  std::size_t i = offset - 1;
  while (i > 0 && !is_char_boundary(text, i)) --i;
  return i;
}

}  // namespace

std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset) {
  assert(is_char_boundary(text, offset));
  // At or past the end there is no later boundary, so size() is returned without opening ICU.
  if (offset >= text.size()) return text.size();
  GraphemeCursor cursor(text);
  if (!cursor.ok()) return next_scalar(text, offset);
  // ubrk_following gives the first boundary strictly after offset; UBRK_DONE is treated as the
  // end.
  int32_t next = ubrk_following(cursor.get(), static_cast<int32_t>(offset));
  return next == UBRK_DONE ? text.size() : static_cast<std::size_t>(next);
}

std::size_t prev_grapheme_boundary(std::string_view text, std::size_t offset) {
  assert(is_char_boundary(text, offset));
  if (offset == 0) return 0;
  if (offset > text.size()) offset = text.size();
  GraphemeCursor cursor(text);
  if (!cursor.ok()) return prev_scalar(text, offset);
  int32_t prev = ubrk_preceding(cursor.get(), static_cast<int32_t>(offset));
  return prev == UBRK_DONE ? 0 : static_cast<std::size_t>(prev);
}

std::vector<std::size_t> grapheme_boundaries(std::string_view text) {
  // 0 is always the first boundary, so empty text yields just {0}.
  std::vector<std::size_t> out{0};
  if (text.empty()) return out;
  GraphemeCursor cursor(text);
  if (!cursor.ok()) {
    for (std::size_t i = 0; i < text.size();) out.push_back(i = next_scalar(text, i));
    return out;
  }
  ubrk_first(cursor.get());
  // ubrk_next returns each boundary after 0, the last being text.size(), then UBRK_DONE.
  for (int32_t b = ubrk_next(cursor.get()); b != UBRK_DONE; b = ubrk_next(cursor.get())) {
    out.push_back(static_cast<std::size_t>(b));
  }
  return out;
}

}  // namespace vorn
