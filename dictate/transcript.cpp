/*
 * Collects the trimmed pieces of speech and hands them out as one text after a pause. The pause is
 * measured from `last_heard_`, which `append` sets for each kept piece and `touch` sets without
 * adding text.
 */
#include "dictate/transcript.h"

#include <chrono>

#include "dictate/text.h"

namespace vorn::dictate {

void Transcript::append(std::string_view text) {
  std::string piece = trim_white_space(text);
  if (piece.empty()) return;
  pieces_.push_back(std::move(piece));
  last_heard_ = clock_.now();
}

std::optional<std::string> Transcript::flush_if_idle(double pause) {
  if (pieces_.empty()) return std::nullopt;
  double elapsed = std::chrono::duration<double>(clock_.now() - last_heard_).count();
  // The flush happens when the elapsed time equals `pause` exactly.
  if (pause > elapsed) return std::nullopt;
  std::string t = text();
  pieces_.clear();
  if (t.empty()) return std::nullopt;
  return t;
}

std::string Transcript::text() const {
  return line_feeds_to_spaces(join(pieces_, " "));
}

}  // namespace vorn::dictate
