// Study mode: every selection the user makes elsewhere becomes a note.
//
// States: off ──set_study_mode(true), trusted, tap made──▶ on (badge "Always
// clipping", tap enabled) ──set_study_mode(false)──▶ off (badge cleared, tap
// disabled; the tap itself is kept). While on, a finished drag or shift
// selection (re)schedules studySelectionRead: 0.35 s ahead; the read files the
// accessibility selection or borrows the pasteboard: snapshot every item,
// synthesize command-C, poll at 0.12 s then every 0.1 s (four retries), file
// the copied text and put the snapshot back.

#include <algorithm>
#include <array>

#include "base/process_values.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "platform/detail/state.h"
#include "platform/integration.h"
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

}  // namespace

bool Integration::set_study_mode(bool on) {
  State& s = *state_;
  if (!on) {
    set_study_mode_flag(false);
    set_badge(std::nullopt);
    if (s.study_tap) s.study_tap->set_enabled(false);
    return true;
  }
  if (!desktop_.accessibility.is_trusted()) return false;
  set_study_mode_flag(true);
  set_badge("Always clipping");
  if (!s.study_tap) {
    s.study_tap = desktop_.event_taps.create(
        kStudyTapMask, [this](const os::TapEvent& event) { study_event_tap_callback(event); });
    if (!s.study_tap) {
      set_study_mode_flag(false);
      set_badge(std::nullopt);
      return false;
    }
  }
  s.study_tap->set_enabled(true);
  return true;
}

void Integration::study_event_tap_callback(const os::TapEvent& event) {
  State& s = *state_;
  bool trigger = false;
  switch (event.type) {
    case os::TapEventType::left_mouse_down:
      s.study_drag.store(false);
      break;
    case os::TapEventType::left_mouse_dragged:
      s.study_drag.store(true);
      break;
    case os::TapEventType::left_mouse_up:
      trigger = s.study_drag.exchange(false);
      break;
    case os::TapEventType::key_up:
      trigger = (event.flags & os::kTapFlagShift) != 0 && is_selection_key(event.key_code);
      break;
    case os::TapEventType::other:
      break;
  }
  if (!trigger || !study_mode_flag() || glue_instance() == nullptr) return;
  cancel("studySelectionRead:", nullptr);
  send_after("studySelectionRead:", nullptr, kStudyReadDelay, [] {
    if (VornGlue* g = glue_instance()) g->studySelectionRead(nullptr);
  });
}

std::optional<std::string> Integration::frontmost_bundle_id() {
  const auto front = desktop_.workspace.frontmost();
  if (!front || !front->bundle_id) return std::nullopt;
  return utf8_lossy(*front->bundle_id);
}

void Integration::study_selection_read() {
  State& s = *state_;
  if (!study_mode_flag()) return;
  const bool self_active = desktop_.app_windows.is_active();
  const auto front = desktop_.workspace.frontmost();
  const std::string front_name = front && front->name ? utf8_lossy(*front->name) : "?";
  log(str_cat("study: reading selection (front=", front_name, ", self_active=", self_active, ")"));
  if (self_active) {
    log("study: skipped (our own window)");
    return;
  }
  if (auto hit = read_ax_selection()) {
    const std::string text(trim_white_space(*hit));
    log(str_cat("study: AX selection (", text.size(), " chars)"));
    if (text.size() > 1) store_study_selection(text);
    return;
  }
  const auto bundle = frontmost_bundle_id();
  const bool borrow = bundle && std::find(kNoBorrowApps.begin(), kNoBorrowApps.end(), *bundle) ==
                                    kNoBorrowApps.end();
  log(str_cat("study: no AX selection (borrow=", borrow,
              ", id=", bundle ? str_cat("Some(\"", *bundle, "\")") : std::string("None"), ")"));
  if (!borrow) return;

  // Every item is saved, so an image or rich text on the user's pasteboard survives the borrow.
  const int64_t count = desktop_.pasteboard.change_count();
  {
    os::PasteboardSnapshot saved = desktop_.pasteboard.snapshot();
    std::lock_guard lock(s.borrowed_mutex);
    s.borrowed = std::move(saved);
  }
  s.study_baseline.store(count);
  s.study_budget.store(kStudyBudget);
  synthesize_copy(false);
  send_after("studyClipboardRead:", nullptr, kFirstStudyPoll, [] {
    if (VornGlue* g = glue_instance()) g->studyClipboardRead(nullptr);
  });
}

void Integration::study_clipboard_read() {
  State& s = *state_;
  const int64_t count = desktop_.pasteboard.change_count();
  if (count == s.study_baseline.load()) {
    if (s.study_budget.fetch_sub(1) > 0) {
      send_after("studyClipboardRead:", nullptr, kNextStudyPoll, [] {
        if (VornGlue* g = glue_instance()) g->studyClipboardRead(nullptr);
      });
    }
    return;
  }
  const auto copied = desktop_.pasteboard.string_for_type(os::kPlainTextType);
  {
    std::lock_guard lock(s.borrowed_mutex);
    if (s.borrowed) desktop_.pasteboard.restore(*s.borrowed);
  }
  if (!copied) return;
  const std::string text = clean_text(*copied);
  log(str_cat("borrowed clipboard: ", text.size(), " chars"));
  if (text.size() > 1) store_study_selection(text);
}

void Integration::store_study_selection(std::string_view selection) {
  State& s = *state_;
  StudySelection parts = split_citation(selection);
  const std::string text(trim_white_space(parts.text));
  if (text.size() < 2) return;
  auto store = open_store();
  if (!store) return;
  const std::string normalized = normalize_for_compare(text);
  if (normalized.empty()) return;

  const uint64_t now = epoch_ms(desktop_.clock);
  const int64_t last_id = s.last_study_id.load();
  if (last_id >= 0 && elapsed_ms(now, s.last_study_ms.load()) <= kGrowingWindowMs) {
    if (auto previous = store::item_text(*store, last_id)) {
      const std::string prev_normalized = normalize_for_compare(*previous);
      if (!prev_normalized.empty() && (prev_normalized.find(normalized) != std::string::npos ||
                                       normalized.find(prev_normalized) != std::string::npos)) {
        if (text.size() > previous->size()) {
          if (auto updated = store::update_text(*store, last_id, text)) {
            set_reload_flag();
            show_toast("Clipped", true, true);
          } else {
            log(str_cat("study: update failed: ", updated.error().message));
          }
        }
        s.last_study_ms.store(now);
        log("study: folded into the growing selection");
        return;
      }
    }
  }

  const CaptureSource source = capture_source();
  const auto bundle = frontmost_bundle_id();
  std::optional<std::string> title;
  {
    std::lock_guard lock(s.citation_mutex);
    if (parts.citation_title) {
      title = parts.citation_title;
      if (bundle) s.citation = State::Citation{*bundle, *parts.citation_title, now};
    } else if (s.citation && bundle && s.citation->bundle_id == *bundle &&
               elapsed_ms(now, s.citation->ms) < kCitationCacheMs) {
      title = s.citation->title;
      s.citation->ms = now;
    } else {
      title = source.title;
    }
  }
  auto added = store::add_captured_item(*store, text, "clipped", source.app, source.url, title);
  if (!added) {
    log(str_cat("study: insert failed: ", added.error().message));
    return;
  }
  s.last_study_id.store(store::last_item_id(*store).value_or(-1));
  s.last_study_ms.store(now);
  set_reload_flag();
  show_toast("Clipped", true, true);
  log(str_cat("study: new note (", text.size(), " chars)"));
}

}  // namespace vorn::platform
