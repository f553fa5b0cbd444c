#include "platform/study.h"

#include <algorithm>
#include <array>

#include "base/process_values.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "platform/capture_log.h"
#include "platform/study_text.h"

namespace vorn::platform {

namespace {

constexpr uint64_t kStudyTapMask = os::tap_mask_bit(os::TapEventType::left_mouse_down) |
                                   os::tap_mask_bit(os::TapEventType::left_mouse_up) |
                                   os::tap_mask_bit(os::TapEventType::left_mouse_dragged) |
                                   os::tap_mask_bit(os::TapEventType::key_up);
static_assert(kStudyTapMask == 0x846);

constexpr std::chrono::milliseconds kStudyReadDelay{350};
constexpr std::chrono::milliseconds kFirstStudyPoll{120};
constexpr std::chrono::milliseconds kNextStudyPoll{100};
constexpr int64_t kStudyBudget = 4;
constexpr uint64_t kGrowingWindowMs = 44'999;
constexpr uint64_t kCitationCacheMs = 14'400'000;

constexpr std::array<std::string_view, 4> kNoBorrowApps = {"com.apple.dock", "com.apple.finder",
                                                           "com.apple.screencaptureui",
                                                           "com.apple.systempreferences"};

bool is_selection_key(int64_t code) {
  switch (code) {
    case 123:  // left
    case 124:  // right
    case 125:  // down
    case 126:  // up
    case 115:  // home
    case 116:  // page up
    case 119:  // end
    case 121:  // page down
      return true;
    default:
      return false;
  }
}

uint64_t elapsed_ms(uint64_t now, uint64_t then) {
  return now > then ? now - then : 0;
}

// Milliseconds since the Unix epoch of `clock`'s now; 0 before the epoch.
uint64_t epoch_ms(const Clock& clock) {
  const Timestamp t = clock.now();
  if (t.seconds < 0) return 0;
  return static_cast<uint64_t>(t.seconds) * 1000 + static_cast<uint64_t>(t.nanos) / 1'000'000;
}

void clipped_toast(Toast& toast) {
  toast.show_toast("Clipped", ToastStyle::accent, ToastDismissal::automatic);
}

}  // namespace
StudyMode::StudyMode(CaptureServices services) : services_(std::move(services)) {}

bool StudyMode::set_study_mode(bool on) {
  if (!on) {
    set_study_mode_flag(false);
    services_.toast.set_badge(std::nullopt);
    if (tap_) tap_->set_enabled(false);
    return true;
  }
  if (!services_.desktop.accessibility.is_trusted()) return false;
  set_study_mode_flag(true);
  services_.toast.set_badge(kStudyBadge);
  if (!tap_) {
    tap_ = services_.desktop.event_taps.create(
        kStudyTapMask, [this](const os::TapEvent& event) { study_event_tap_callback(event); });
    if (!tap_) {
      set_study_mode_flag(false);
      services_.toast.set_badge(std::nullopt);
      return false;
    }
  }
  tap_->set_enabled(true);
  return true;
}

void StudyMode::study_event_tap_callback(const os::TapEvent& event) {
  bool trigger = false;
  switch (event.type) {
    case os::TapEventType::left_mouse_down:
      drag_.store(false);
      break;
    case os::TapEventType::left_mouse_dragged:
      drag_.store(true);
      break;
    case os::TapEventType::left_mouse_up:
      trigger = drag_.exchange(false);
      break;
    case os::TapEventType::key_up:
      trigger = (event.flags & os::kTapFlagShift) != 0 && is_selection_key(event.key_code);
      break;
    case os::TapEventType::other:
      break;
  }
  if (!trigger || !study_mode_flag() || glue_instance() == nullptr) return;
  services_.messages.cancel("studySelectionRead:", nullptr);
  services_.messages.send_after("studySelectionRead:", nullptr, kStudyReadDelay,
                                [](VornGlue& glue) { glue.studySelectionRead(nullptr); });
}

void StudyMode::study_selection_read() {
  if (!study_mode_flag()) return;
  const bool self_active = services_.desktop.app_windows.is_active();
  const auto front = services_.desktop.workspace.frontmost();
  const std::string front_name = front && front->name ? utf8_lossy(*front->name) : "?";
  services_.log(
      str_cat("study: reading selection (front=", front_name, ", self_active=", self_active, ")"));
  if (self_active) {
    services_.log("study: skipped (our own window)");
    return;
  }
  if (auto hit = read_ax_selection(services_.desktop)) {
    const std::string text(trim_white_space(*hit));
    services_.log(str_cat("study: AX selection (", text.size(), " chars)"));
    if (text.size() > 1) store_study_selection(text);
    return;
  }
  const auto bundle = frontmost_bundle_id(services_.desktop);
  const bool borrow = bundle && std::find(kNoBorrowApps.begin(), kNoBorrowApps.end(), *bundle) ==
                                    kNoBorrowApps.end();
  services_.log(str_cat("study: no AX selection (borrow=", borrow, ", id=",
                        bundle ? str_cat("Some(\"", *bundle, "\")") : std::string("None"), ")"));
  if (!borrow) return;

  // Every item is saved, so an image or rich text on the user's pasteboard survives the borrow.
  const int64_t count = services_.desktop.pasteboard.change_count();
  borrowed_.set(services_.desktop.pasteboard.snapshot());
  baseline_.store(count);
  budget_.store(kStudyBudget);
  synthesize_copy(services_.desktop, CopyTrace::silent);
  services_.messages.send_after("studyClipboardRead:", nullptr, kFirstStudyPoll,
                                [](VornGlue& glue) { glue.studyClipboardRead(nullptr); });
}

void StudyMode::study_clipboard_read() {
  const int64_t count = services_.desktop.pasteboard.change_count();
  if (count == baseline_.load()) {
    if (budget_.fetch_sub(1) > 0) {
      services_.messages.send_after("studyClipboardRead:", nullptr, kNextStudyPoll,
                                    [](VornGlue& glue) { glue.studyClipboardRead(nullptr); });
    }
    return;
  }
  const auto copied = services_.desktop.pasteboard.string_for_type(os::kPlainTextType);
  borrowed_.with([&](const std::optional<os::PasteboardSnapshot>& saved) {
    if (saved) services_.desktop.pasteboard.restore(*saved);
  });
  if (!copied) return;
  const std::string text = clean_text(*copied);
  services_.log(str_cat("borrowed clipboard: ", text.size(), " chars"));
  if (text.size() > 1) store_study_selection(text);
}

std::optional<std::string> StudyMode::citation_title(const std::optional<std::string>& own,
                                                     const std::optional<std::string>& bundle,
                                                     const std::optional<std::string>& page,
                                                     uint64_t now) {
  return citation_.with([&](std::optional<Citation>& cached) -> std::optional<std::string> {
    if (own) {
      if (bundle) cached = Citation{*bundle, *own, now};
      return own;
    }
    if (cached && bundle && cached->bundle_id == *bundle &&
        elapsed_ms(now, cached->ms) < kCitationCacheMs) {
      cached->ms = now;
      return cached->title;
    }
    return page;
  });
}

void StudyMode::store_study_selection(std::string_view selection) {
  StudySelection parts = split_citation(selection);
  const std::string text(trim_white_space(parts.text));
  if (text.size() < 2) return;
  auto store = services_.open_store();
  if (!store) return;
  const std::string normalized = normalize_for_compare(text);
  if (normalized.empty()) return;

  const uint64_t now = epoch_ms(services_.desktop.clock);
  const int64_t last_id = last_study_id_.load();
  if (last_id >= 0 && elapsed_ms(now, last_study_ms_.load()) <= kGrowingWindowMs) {
    if (auto previous = store::item_text(*store, last_id)) {
      const std::string prev_normalized = normalize_for_compare(*previous);
      if (!prev_normalized.empty() && (prev_normalized.find(normalized) != std::string::npos ||
                                       normalized.find(prev_normalized) != std::string::npos)) {
        if (text.size() > previous->size()) {
          if (auto updated = store::update_text(*store, last_id, text)) {
            set_reload_flag();
            clipped_toast(services_.toast);
          } else {
            services_.log(str_cat("study: update failed: ", updated.error().message));
          }
        }
        last_study_ms_.store(now);
        services_.log("study: folded into the growing selection");
        return;
      }
    }
  }

  const CaptureSource source = capture_source(services_.desktop, services_.query);
  const auto title = citation_title(parts.citation_title, frontmost_bundle_id(services_.desktop),
                                    source.title, now);
  auto added = store::add_captured_item(*store, text, "clipped", source.app, source.url, title);
  if (!added) {
    services_.log(str_cat("study: insert failed: ", added.error().message));
    return;
  }
  last_study_id_.store(store::last_item_id(*store).value_or(-1));
  last_study_ms_.store(now);
  set_reload_flag();
  clipped_toast(services_.toast);
  services_.log(str_cat("study: new note (", text.size(), " chars)"));
}

}  // namespace vorn::platform
