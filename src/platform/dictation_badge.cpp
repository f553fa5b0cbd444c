#include "platform/dictation_badge.h"

#include "base/process_values.h"
#include "platform/study.h"

namespace vorn::platform {

void DictationBadge::set_source(std::string_view source) {
  source_.set(std::string(source));
}

std::string DictationBadge::status_text() const {
  const auto source = source_.get();
  if (source == "both") return "Transcribing the call\u2026";
  if (source == "system") return "Hearing this Mac\u2026";
  return "Listening\u2026";
}

void DictationBadge::show(std::string text) {
  shown_ = text;
  toast_.set_badge(text);
}

void DictationBadge::after_final_text() {
  if (dictation_running()) {
    show_status();
    return;
  }
  shown_.reset();
  toast_.set_badge(study_mode_flag() ? std::optional<std::string_view>(kStudyBadge) : std::nullopt);
}

void DictationBadge::after_end_of_run() {
  // A helper that ended without a final text (it failed, or died) leaves its
  // status in the badge; take it down unless something else holds the badge.
  if (dictation_running()) return;
  const auto held = toast_.badge();
  if (!held || held != shown_) return;
  shown_.reset();
  if (study_mode_flag()) {
    toast_.set_badge(kStudyBadge);
    return;
  }
  toast_.release_badge();
}

}  // namespace vorn::platform
