/*
 * Turns one dictated text into a stored note. parse_dictated_text splits off an optional speaker
 * label; a labelled text is joined to the current conversation note, whose item id
 * conversation_id_ remembers until start_conversation clears it, and an unlabelled text, or a
 * labelled one whose conversation write failed, becomes a plain note of its body. Each outcome is
 * logged or toasted, and a successful write sets the reload flag.
 */
#include "platform/dictation_filing.h"

#include <string>

#include "base/process_values.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "platform/capture_log.h"
#include "platform/dictation_text.h"

namespace vorn::platform {

namespace {

constexpr std::string_view kConversationHeading = "# Conversation ";

// The label of the last "## " heading of a conversation note, lines of fewer
// than three bytes skipped; none without one.
std::optional<std::string> last_heading_label(std::string_view note) {
  // Walks the lines from the end. Example: for a note ending "## You\nfirst\n\nmy line", the lines
  // "my line", "" and "first" are passed over and "You" is returned.
  std::size_t end = note.size();
  while (end > 0) {
    const std::size_t nl = note.rfind('\n', end - 1);
    const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
    std::string_view line = note.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() >= 3 && line.starts_with("## "))
      return std::string(trim_white_space(line.substr(3)));
    if (nl == std::string_view::npos) break;
    end = nl;
  }
  return std::nullopt;
}

std::string_view trim_end(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (t.empty()) return {};
  // The trimmed view points into text, so its offset plus its length marks the end of the last
  // non-white byte; leading white space is kept. Example: "ab \n" gives "ab".
  return text.substr(0, static_cast<std::size_t>(t.data() - text.data()) + t.size());
}

}  // namespace

DictationFiling::DictationFiling(const Clock& clock, const StoreOpener& open_store, Toast& toast,
                                 DictationBadge& badge)
    : clock_(clock), open_store_(open_store), toast_(toast), badge_(badge) {}

void DictationFiling::log(std::string_view message) const {
  capture_log(message, clock_);
}

void DictationFiling::start_conversation() {
  conversation_id_.set(std::nullopt);
}

bool DictationFiling::file_in_conversation(store::Store& store, const std::string& label,
                                           std::string_view body) {
  const std::optional<int64_t> id = conversation_id_.get();
  std::string note;
  bool is_new = true;
  if (id) {
    // Only a note that is still this conversation's is extended; an id
    // reused after a delete names someone else's note.
    if (auto existing = store::item_text(store, *id);
        existing && existing->starts_with(kConversationHeading)) {
      note = std::move(*existing);
      is_new = false;
    }
  }
  if (is_new) {
    // The format gives day, abbreviated month, hour and minute, as kHeading in the tests shows.
    note = str_cat(kConversationHeading,
                   format_civil_time(local_civil_time(clock_.now()), "%-d %b %H:%M"));
  }
  // Trailing white space, including any typed after the last words, is dropped so each join adds
  // exactly one space or one blank line.
  note.resize(trim_end(note).size());
  if (last_heading_label(note) == label) {
    note.append(" ").append(body);
  } else {
    if (!note.empty()) note.append("\n\n");
    note.append("## ").append(label).append("\n").append(body);
  }
  Result<void> written;
  if (is_new) {
    written = store::add_captured_item(store, note, "clipped", std::string("Dictation"),
                                       std::nullopt, std::nullopt);
    if (written) {
      // If the new id cannot be read, conversation_id_ stays empty and the next labelled text
      // starts another note.
      if (auto new_id = store::last_item_id(store)) conversation_id_.set(*new_id);
    }
  } else {
    written = store::update_text(store, *id, note);
  }
  if (!written) {
    log(str_cat("dictation: conversation note not saved: ", written.error().message));
    return false;
  }
  set_reload_flag();
  if (dictation_running()) badge_.show_status();
  toast_.show_toast(label, ToastStyle::accent, ToastDismissal::automatic);
  return true;
}

Filing DictationFiling::store_dictation(std::string_view text) {
  const DictatedPiece piece = parse_dictated_text(text);
  if (piece.body.empty()) return Filing::nothing;

  std::optional<store::Store> store;
  if (piece.label) {
    if (auto opened = open_store_()) {
      if (file_in_conversation(*opened, *piece.label, piece.body)) return Filing::filed;
      // The words are kept as a plain note instead.
      store.emplace(std::move(*opened));
    }
  }
  // Reached for plain text and when the first open for a labelled text failed, so a labelled text
  // may open the store twice.
  if (!store) {
    auto opened = open_store_();
    if (!opened) {
      log(str_cat("dictation: store not opened: ", opened.error().message));
      toast_.show_toast("Save failed", ToastStyle::plain, ToastDismissal::automatic);
      // Unlike not_saved, this tells the caller to keep the text and try it again later.
      return Filing::store_unavailable;
    }
    store.emplace(std::move(*opened));
  }
  auto added = store::add_captured_item(*store, piece.body, "clipped", std::string("Dictation"),
                                        std::nullopt, std::nullopt);
  if (!added) {
    log(str_cat("dictation: note not saved: ", added.error().message));
    toast_.show_toast("Save failed", ToastStyle::plain, ToastDismissal::automatic);
    return Filing::not_saved;
  }
  set_reload_flag();
  if (dictation_running()) {
    badge_.show_status();
    toast_.show_toast("Noted", ToastStyle::accent, ToastDismissal::automatic);
  } else {
    toast_.show_toast("Dictated", ToastStyle::plain, ToastDismissal::automatic);
  }
  return Filing::filed;
}

}  // namespace vorn::platform
