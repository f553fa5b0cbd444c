#pragma once
// The capture hotkey's flow, the capture store step and the Services entry.
//
// Capture chain, one per press of the capture hotkey:
//   pressed ──trusted, selection read──────────────▶ store_capture(text, true)
//   pressed ──trusted, no selection──▶ copy synthesized, baseline and budget 4 set
//       ──0.15 s──▶ poll ──count moved──▶ the pasteboard filed, from selection
//                   poll ──unchanged, budget left──0.2 s──▶ poll …
//                   poll ──unchanged, budget spent──▶ "Nothing captured"
//   pressed ──trusted, no selection, no glue instance──▶ the pasteboard filed at once, as last copy
//   pressed ──not trusted──▶ the pasteboard filed, as last copy
// The baseline and budget belong to this object, not to one chain, so two
// overlapping chains share them. Main thread only.
//
// Outcomes are reported through the toast and the capture log, never to the
// caller; a store that cannot be opened or a write that fails shows "Save
// failed", never a success toast, and sets no reload flag.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/capture_services.h"

namespace vorn::platform {

class Capture final {
 public:
  // Every reference outlives this object.
  explicit Capture(CaptureServices services);
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // The capture hotkey: the accessibility selection, else a synthesized
  // command-C watched on the pasteboard; without trust, the last copied text.
  void capture_selection();
  // `captureClipboardRead:`: one poll of the synthesized copy.
  void capture_clipboard_read();
  // The Services entry: files the plain text of `pasteboard` as a selection.
  void capture_text(const os::Pasteboard& pasteboard);

  // Files `text` (trimmed, not empty) in "clipped" with its source unless it
  // equals the newest note's text, and shows the outcome.
  void store_capture(std::string_view text, bool from_selection);
  // The capture source as this capture's browser query answers it.
  [[nodiscard]] CaptureSource capture_source() const;

 private:
  // Files the pasteboard's plain or rich text; nothing when it holds none.
  void read_pasteboard_and_store(bool from_selection);

  const CaptureServices services_;
  std::atomic<int64_t> baseline_{-1};
  std::atomic<int64_t> budget_{0};
};

}  // namespace vorn::platform
