#pragma once
// Filing dictated text: a text that starts with a speaker label goes into the
// dictation's conversation note (a "## " heading whenever the speaker
// changes); any other text becomes a plain note. Every note lies in
// "clipped" with the source application "Dictation".
//
// Each filing opens its own store connection and drops it at the end.
// Main thread only.

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/guarded.h"
#include "base/time.h"
#include "platform/dictation_badge.h"
#include "platform/store_opener.h"
#include "platform/toast.h"

namespace vorn::platform {

// What became of one dictated text.
enum class Filing {
  nothing,            // its body was empty: nothing filed, nothing shown
  filed,              // a note was written; the outcome toast shows
  not_saved,          // every write failed: "Save failed"; the text is gone
  store_unavailable,  // the store did not open: "Save failed"; the caller keeps the text
};

class DictationFiling final {
 public:
  // Every reference outlives this object.
  DictationFiling(const Clock& clock, const StoreOpener& open_store, Toast& toast,
                  DictationBadge& badge);
  DictationFiling(const DictationFiling&) = delete;
  DictationFiling& operator=(const DictationFiling&) = delete;

  // A dictation starts: its first labelled text starts a new conversation note.
  void start_conversation();
  // Files one dictated text as a plain note or into the conversation note;
  // a labelled text whose conversation write fails (or whose first open
  // fails) becomes a plain note of its body.
  Filing store_dictation(std::string_view text);

 private:
  // Joins `body` to the conversation note under `label`; false when the
  // write failed (logged).
  bool file_in_conversation(store::Store& store, const std::string& label, std::string_view body);
  void log(std::string_view message) const;

  const Clock& clock_;
  const StoreOpener& open_store_;
  Toast& toast_;
  DictationBadge& badge_;
  Guarded<std::optional<int64_t>> conversation_id_;
};

}  // namespace vorn::platform
