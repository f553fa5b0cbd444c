// The dictation client and the filing of dictated text.
//
// A run: start_dictation (helper started, running flag set, badge by source)
//   → reader thread: each line updates the shared values and posts a tick
//   → ticks on the main thread: segments filed, partial text in the badge
//   → stop_dictation ("stop\n", input closed, running flag cleared,
//     "Transcribing…") → FINAL line: its text filed, badge back to study mode
//     or hidden → end of output: the helper reaped; the reader of the
//     current generation clears the running flag and posts the last tick.
// A reader of an earlier generation still hands over its lines, but never
// clears the flag of (or ends the badge of) a newer run.

#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/env.h"
#include "base/fatal.h"
#include "base/process.h"
#include "base/process_values.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "platform/detail/state.h"
#include "platform/dictation_text.h"
#include "platform/integration.h"

namespace vorn::platform {

namespace {

constexpr std::string_view kStudyBadge = "Always clipping";
constexpr std::string_view kConversationHeading = "# Conversation ";

std::string status_text_for(const std::optional<std::string>& source) {
  if (source == "both") return "Transcribing the call\u2026";
  if (source == "system") return "Hearing this Mac\u2026";
  return "Listening\u2026";
}

// The label of the last "## " heading of a conversation note, lines of fewer
// than three bytes skipped; none without one.
std::optional<std::string> last_heading_label(std::string_view note) {
  std::size_t end = note.size();
  while (end > 0) {
    const std::size_t nl = end == 0 ? std::string_view::npos : note.rfind('\n', end - 1);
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
  return text.substr(0, static_cast<std::size_t>(t.data() - text.data()) + t.size());
}

}  // namespace

std::string Integration::dictation_status_text() {
  std::lock_guard lock(state_->source_mutex);
  return status_text_for(state_->dictation_source);
}

void Integration::set_dictation_badge(std::string text) {
  state_->dictation_badge = text;
  set_badge(text);
}

void Integration::start_dictation(std::string_view source) {
  State& s = *state_;
  if (dictation_running()) return;
  const auto exe = desktop_.system_info.executable_path();
  std::error_code ec;
  if (!exe || !exe->has_parent_path() ||
      !std::filesystem::exists(exe->parent_path() / "vorn-dictate", ec)) {
    show_toast("Dictation unavailable", false, true);
    return;
  }
  const std::filesystem::path helper = exe->parent_path() / "vorn-dictate";
  const store::Settings settings = store::load_settings();
  std::vector<std::string> argv = {
      helper.string(),
      env_get("BRINDELL_DICTATE_LOCALE").value_or(""),
      format_pause_argument(settings.dictate_auto, settings.dictate_pause),
      std::string(source),
  };
  auto child = spawn(
      argv, SpawnOptions{
                .stdin_mode = Stdio::pipe, .stdout_mode = Stdio::pipe, .stderr_mode = Stdio::null});
  if (!child) {
    show_toast("Dictation failed to start", false, true);
    return;
  }
  {
    std::lock_guard lock(s.stdin_mutex);
    s.dictation_stdin = std::move(child->stdin_pipe());
  }
  uint64_t generation = 0;
  {
    std::lock_guard lock(s.generation_mutex);
    generation = ++s.generation;
    set_dictation_running(true);
  }
  {
    std::lock_guard lock(s.conversation_mutex);
    s.conversation_id.reset();
  }
  // An earlier run's words must not show in this run's badge.
  {
    std::lock_guard lock(s.partial_mutex);
    s.partial.reset();
  }
  {
    std::lock_guard lock(s.source_mutex);
    s.dictation_source = std::string(source);
  }
  set_dictation_badge(status_text_for(std::string(source)));

  auto run = std::make_shared<DictationRun>();
  run->pid = child->pid();
  {
    // Readers of runs that have ended are joined here, so threads never pile up.
    std::lock_guard lock(s.runs_mutex);
    std::erase_if(s.runs, [](const std::shared_ptr<DictationRun>& r) {
      std::lock_guard run_lock(r->mutex);
      if (!r->exited) return false;
      if (r->reader.joinable()) r->reader.join();
      return true;
    });
    s.runs.push_back(run);
  }
  auto reader = [this, run, generation, helper_child = std::move(*child)]() mutable {
    State& st = *state_;
    UniqueFd out = std::move(helper_child.stdout_pipe());
    std::string pending;
    char buf[8192];
    auto handle_line = [&](std::string_view line) -> bool {
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!is_valid_utf8(line)) return false;
      const HelperLine parsed = classify_helper_line(line);
      switch (parsed.kind) {
        case HelperLine::Kind::segment: {
          {
            std::lock_guard lock(st.segments_mutex);
            st.segments.emplace_back(parsed.rest);
          }
          std::lock_guard lock(st.partial_mutex);
          st.partial.reset();
          break;
        }
        case HelperLine::Kind::partial: {
          std::lock_guard lock(st.partial_mutex);
          st.partial = std::string(parsed.rest);
          break;
        }
        case HelperLine::Kind::final_text: {
          std::lock_guard lock(st.final_mutex);
          st.final_text = std::string(parsed.rest);
          break;
        }
        case HelperLine::Kind::error: {
          log(str_cat("dictation error: ", parsed.rest));
          // A final text not yet filed is kept; the error only stands for "nothing".
          std::lock_guard lock(st.final_mutex);
          if (!st.final_text) st.final_text = std::string();
          break;
        }
        case HelperLine::Kind::other:
          break;
      }
      post_dictation_tick(false);
      return true;
    };
    bool reading = true;
    while (reading) {
      const ssize_t n = ::read(out.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0 && !pending.empty()) handle_line(pending);
        break;
      }
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t start = 0;
      for (;;) {
        const std::size_t nl = pending.find('\n', start);
        if (nl == std::string::npos) break;
        if (!handle_line(std::string_view(pending).substr(start, nl - start))) {
          reading = false;
          break;
        }
        start = nl + 1;
      }
      pending.erase(0, start);
    }
    out.reset();
    // Waits for the end without reaping, so the pid stays this helper's
    // while the destructor may still kill it.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(run->pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    {
      std::lock_guard lock(run->mutex);
      run->exited = true;
    }
    (void)helper_child.wait();
    bool current = false;
    {
      std::lock_guard lock(st.generation_mutex);
      current = st.generation == generation;
      if (current) set_dictation_running(false);
    }
    if (current) post_dictation_tick(true);
  };
  try {
    run->reader = std::thread(std::move(reader));
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

void Integration::post_dictation_tick(bool end_of_run) {
  if (glue_instance() == nullptr) return;
  if (end_of_run) state_->run_ended.store(true);
  desktop_.run_loop.post([] {
    if (VornGlue* g = glue_instance()) g->dictationTick(nullptr);
  });
}

void Integration::end_of_dictation_badge() {
  // A helper that ended without a final text (it failed, or died) leaves its
  // status in the badge; take it down unless something else holds the badge.
  State& s = *state_;
  if (dictation_running()) return;
  {
    std::lock_guard lock(s.badge_mutex);
    if (!s.badge || s.badge != s.dictation_badge) return;
  }
  s.dictation_badge.reset();
  if (study_mode_flag()) {
    set_badge(kStudyBadge);
    return;
  }
  {
    std::lock_guard lock(s.badge_mutex);
    s.badge.reset();
  }
  // Hidden after a passing toast's time, so a toast now up is not cut short.
  if (s.toast_window) {
    const void* window = s.toast_window.get();
    cancel("restoreBadge:", nullptr);
    send_after("dismissToast:", window, std::chrono::milliseconds(1300), [window] {
      if (VornGlue* g = glue_instance()) g->dismissToast(window);
    });
  }
}

void Integration::stop_dictation() {
  State& s = *state_;
  if (!dictation_running()) return;
  set_dictation_running(false);
  UniqueFd in;
  {
    std::lock_guard lock(s.stdin_mutex);
    in = std::move(s.dictation_stdin);
  }
  if (in) {
    // A helper that has died makes this an EPIPE error, never a signal.
    (void)write_all(in.get(), "stop\n");
    in.reset();
  }
  set_dictation_badge("Transcribing\u2026");
}

void Integration::dictation_tick() {
  State& s = *state_;
  std::vector<std::string> segments;
  {
    std::lock_guard lock(s.segments_mutex);
    segments.swap(s.segments);
  }
  for (const auto& segment : segments) store_dictation(segment);

  std::optional<std::string> final_text;
  {
    std::lock_guard lock(s.final_mutex);
    final_text = std::exchange(s.final_text, std::nullopt);
  }
  if (final_text) {
    const std::string trimmed(trim_white_space(*final_text));
    {
      std::lock_guard lock(s.partial_mutex);
      s.partial.reset();
    }
    if (dictation_running()) {
      set_dictation_badge(dictation_status_text());
    } else {
      s.dictation_badge.reset();
      set_badge(study_mode_flag() ? std::optional<std::string_view>(kStudyBadge) : std::nullopt);
    }
    if (trimmed.empty()) {
      show_toast("Nothing heard", false, true);
    } else {
      // A final text of several speakers is filed speaker by speaker.
      for (const auto& piece : split_speaker_pieces(trimmed)) store_dictation(piece);
    }
  } else if (dictation_running()) {
    std::optional<std::string> partial;
    {
      std::lock_guard lock(s.partial_mutex);
      partial = s.partial;
    }
    if (partial) set_dictation_badge(partial_badge_tail(*partial));
  }
  if (s.run_ended.exchange(false)) end_of_dictation_badge();
}

void Integration::join_dictation_readers() {
  std::vector<std::shared_ptr<DictationRun>> runs;
  {
    std::lock_guard lock(state_->runs_mutex);
    runs = state_->runs;
  }
  for (auto& run : runs) {
    if (run->reader.joinable()) run->reader.join();
  }
}

std::size_t Integration::dictation_helpers_running() {
  std::lock_guard lock(state_->runs_mutex);
  std::size_t running = 0;
  for (const auto& run : state_->runs) {
    std::lock_guard run_lock(run->mutex);
    if (!run->exited) ++running;
  }
  return running;
}

void Integration::store_dictation(std::string_view text) {
  State& s = *state_;
  const DictatedPiece piece = parse_dictated_text(text);
  if (piece.body.empty()) return;

  std::optional<store::Store> store;
  if (piece.label) {
    if (auto opened = open_store()) store.emplace(std::move(*opened));
  }
  if (piece.label && store) {
    std::optional<int64_t> id;
    {
      std::lock_guard lock(s.conversation_mutex);
      id = s.conversation_id;
    }
    std::string note;
    bool is_new = true;
    if (id) {
      // Only a note that is still this conversation's is extended; an id
      // reused after a delete names someone else's note.
      if (auto existing = store::item_text(*store, *id);
          existing && existing->starts_with(kConversationHeading)) {
        note = std::move(*existing);
        is_new = false;
      }
    }
    if (is_new) {
      note = str_cat(kConversationHeading,
                     format_civil_time(local_civil_time(desktop_.clock.now()), "%-d %b %H:%M"));
    }
    note.resize(trim_end(note).size());
    if (last_heading_label(note) == piece.label) {
      note.append(" ").append(piece.body);
    } else {
      if (!note.empty()) note.append("\n\n");
      note.append("## ").append(*piece.label).append("\n").append(piece.body);
    }
    Result<void> written;
    if (is_new) {
      written = store::add_captured_item(*store, note, "clipped", std::string("Dictation"),
                                         std::nullopt, std::nullopt);
      if (written) {
        if (auto new_id = store::last_item_id(*store)) {
          std::lock_guard lock(s.conversation_mutex);
          s.conversation_id = *new_id;
        }
      }
    } else {
      written = store::update_text(*store, *id, note);
    }
    if (written) {
      set_reload_flag();
      if (dictation_running()) set_dictation_badge(dictation_status_text());
      show_toast(*piece.label, true, true);
      return;
    }
    log(str_cat("dictation: conversation note not saved: ", written.error().message));
    // The words are kept as a plain note instead.
  }
  if (!store) {
    auto opened = open_store();
    if (!opened) return;
    store.emplace(std::move(*opened));
  }
  auto added = store::add_captured_item(*store, piece.body, "clipped", std::string("Dictation"),
                                        std::nullopt, std::nullopt);
  if (!added) {
    log(str_cat("dictation: note not saved: ", added.error().message));
    show_toast("Save failed", false, true);
    return;
  }
  set_reload_flag();
  if (dictation_running()) {
    set_dictation_badge(dictation_status_text());
    show_toast("Noted", true, true);
  } else {
    show_toast("Dictated", false, true);
  }
}

}  // namespace vorn::platform
