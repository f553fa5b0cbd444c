#pragma once
// The main window's one view: its store connection, its settings copy, the
// note list, every text input it shows, the open note, the menus and panes,
// and the flags of its screens. Every handler, task and render of the main
// window reads and writes this record, on the main thread.
//
// The functions below are grouped by screen. Handlers take the window and the
// view's context; those that run from a task or a subscription without a
// window take the context alone.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/list_model.h"
#include "drawer/clip.h"
#include "drawer/drawer.h"
#include "import/jobs.h"
#include "import/update_check.h"
#include "import/update_install.h"
#include "input/text_input.h"
#include "pin/pin.h"
#include "platform/integration.h"
#include "platform/store_opener.h"
#include "platform/system_helpers.h"
#include "store/settings.h"
#include "store/store.h"
#include "ui/app.h"

namespace vorn::app {

class StartupReads;

// What the main view reaches outside itself. Every reference outlives the view.
struct VornServices {
  platform::Integration& integration;
  // The view's own connection, opened once at construction.
  platform::StoreOpener open_store;
  std::shared_ptr<const drawer::ClipServices> clip;
  pin::PinServices pins;
  import::JobConfig jobs = import::default_job_config();
  // The reads begun at the program's start, which the first view takes in
  // place of its own; not owned, none in most views.
  StartupReads* startup_reads = nullptr;
};

// The note in the editor, and the editor.
struct OpenNote {
  std::int64_t id = 0;
  ui::Entity<input::TextInput> editor;
};

// The in-place "Edit note" field of one note in a list.
struct InlineEdit {
  std::int64_t id = 0;
  ui::Entity<input::TextInput> field;
};

// The settings page's three hotkey fields, present exactly while the page is open.
struct HotkeyFields {
  ui::Entity<input::TextInput> toggle;
  ui::Entity<input::TextInput> capture;
  ui::Entity<input::TextInput> dictate;
};

struct FeedbackForm {
  ui::Entity<input::TextInput> message;
  ui::Entity<input::TextInput> email;
};

// The sidebar's new-category form.
struct NewCategoryForm {
  ui::Entity<input::TextInput> name;
  std::string icon;
};

// The item menu is open for `note` at `position` (window coordinates).
struct ItemMenuState {
  std::int64_t note = 0;
  ui::Point position;
};

struct PendingCategoryDelete {
  std::string name;
  ui::Point position;
};

// The divider being dragged.
enum class ColumnDrag { None, Sidebar, List };

// The note card being swiped and where the press was.
struct SwipeTracking {
  std::int64_t note = 0;
  float start_x = 0;
};

enum class UpdatePhase { available, downloading, ready, failed };
// A user-started install; `error` only when failed.
struct UpdateState {
  UpdatePhase phase = UpdatePhase::available;
  std::string error;
};

enum class FeedbackPhase { Editing, Sending, Sent, Failed };
// The last feedback send; `failure` only when Failed.
struct FeedbackStatus {
  FeedbackPhase phase = FeedbackPhase::Editing;
  std::string failure;
};

// A link found in a card's plain text: bytes [start, end) and what it opens.
struct DetectedLink {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string url;
  friend bool operator==(const DetectedLink&, const DetectedLink&) = default;
};

// The setting `expanded`'s size limits per layout.
inline constexpr double kNotesMinWidth = 820, kNotesMinHeight = 520, kNotesMaxWidth = 100000;
inline constexpr double kCompactMinWidth = 320, kCompactMinHeight = 320, kCompactMaxWidth = 480;

class Vorn final {
 public:
  using Context = ui::Context<Vorn>;

  // Builds the view for `window`: opens its store (a store that cannot be
  // opened stops the program with "failed to open local store"), takes the
  // first note list of the layout, makes the search and capture inputs with
  // their subscriptions, puts the focus in the capture input and starts the
  // startup, periodic and poll tasks.
  Vorn(ui::Window& window, Context& cx, VornServices services);

  // The whole window: the welcome page, or the layout with its overlays.
  ui::AnyElement render(ui::Window& window, Context& cx);

  // Switches between the notes window and the compact panel: saves only
  // `expanded`, closes the "⋯" menu, saves and drops the editor when going
  // compact, zooms or resizes, then the buttons, limits and float level, and
  // reloads.
  void toggle_mode(ui::Window& window, Context& cx);

  // Stores what the note editor holds: the trimmed text when it is not empty
  // and differs from the stored text; never a trash. Runs as the view goes and
  // before the program quits. True unless a write failed.
  bool flush_open_note(const ui::App& app);

  // Sets keys through `change` in the file (a fresh read, so nothing else of
  // the copy is written), in the settings copy and in the settings page's
  // snapshot when there is one.
  void persist_keys(const std::function<void(store::Settings&)>& change);

  // Reloads the note list for the current filters and search text.
  void reload(Context& cx);

  // The subscription of `method(event, window, cx)` to the events E of
  // `emitter`, for as long as both live; `method` runs in this view's window.
  template <class E, class U>
  void subscribe_in_window(Context& cx, const ui::Entity<U>& emitter,
                           void (Vorn::*method)(const E&, ui::Window&, Context&));

  // --- Poll and permissions -----------------------------------------------------
  // Every 800 ms while the view lives: permissions while the welcome page
  // shows, the reload flag, the staged drawings.
  void task_main_poll(Context& cx);
  // One round of the poll.
  void main_poll_round(Context& cx);
  // Re-reads the permission bits; redraws when one changed.
  void poll_permissions(Context& cx);

  // --- Note operations (operations.cpp) --------------------------------------------
  // The eight vorn_app actions and the file drop on the root element.
  void attach_root_listeners(ui::Div& root, Context& cx);
  void new_note(ui::Window& window, Context& cx);
  void new_note_or_focus_capture(ui::Window& window, Context& cx);
  void submit_capture_input(const input::TextInputEvent& event, ui::Window& window, Context& cx);
  void open_note(std::int64_t id, ui::Window& window, Context& cx);
  void open_next_note(ui::Window& window, Context& cx);
  void open_previous_note(ui::Window& window, Context& cx);
  void save_open_note(Context& cx);
  void autosave_open_note(Context& cx);
  void on_note_editor_event(const input::TextInputEvent& event, ui::Window& window, Context& cx);
  // The 400 ms pause after an edit; autosaves when `counter` is still the edit counter.
  void task_autosave_debounce(std::uint64_t counter, Context& cx);
  void autosave_if_current(std::uint64_t counter, Context& cx);
  void close_note(ui::Window& window, Context& cx);
  void close_detail(ui::Window& window, Context& cx);
  void begin_edit_note(std::int64_t id, ui::Window& window, Context& cx);
  void on_edit_field_event(const input::TextInputEvent& event, ui::Window& window, Context& cx);
  void save_edit_note(ui::Window& window, Context& cx);
  void trash_note(ui::Window& window, Context& cx);
  void trash_targets(std::int64_t id, ui::Window& window, Context& cx);
  void restore_targets(std::int64_t id, ui::Window& window, Context& cx);
  void delete_targets_forever(std::int64_t id, ui::Window& window, Context& cx);
  void toggle_done_targets(std::int64_t id, ui::Window& window, Context& cx);
  void toggle_pin(std::int64_t id, ui::Window& window, Context& cx);
  void move_targets_to_section(std::int64_t id, std::string section, ui::Window& window,
                               Context& cx);
  void focus_search(ui::Window& window, Context& cx);
  void focus_or_open_search(ui::Window& window, Context& cx);
  void close_search(ui::Window& window, Context& cx);
  void on_search_input_event(const input::TextInputEvent& event, ui::Window& window, Context& cx);
  // Clears the item-menu state and puts the focus back in the capture input.
  void close_item_menu(ui::Window& window, Context& cx);
  void on_drawer_event(const drawer::DrawerDone& event, ui::Window& window, Context& cx);

  // --- Copy and export (copy_export.cpp) -------------------------------------------
  void copy_note(std::int64_t id, ui::Window& window, Context& cx);
  void copy_selected_notes(std::int64_t id, ui::Window& window, Context& cx);
  void copy_as_list(std::int64_t id, ui::Window& window, Context& cx);
  void copy_attachment_image(std::string path, ui::Window& window, Context& cx);
  void share_open_note(std::int64_t id, ui::Window& window, Context& cx);
  void share_targets(std::int64_t id, ui::Window& window, Context& cx);
  void export_notes(std::int64_t id, ui::Window& window, Context& cx);
  // Clears the "Copied" mark when `generation` is still the copy generation.
  void task_copied_reset(std::uint64_t generation, Context& cx);
  // The save panel's answer (none: cancelled) for the Markdown `content`.
  void task_export_result(std::string content, std::optional<std::filesystem::path> chosen,
                          Context& cx);

  // --- Attachment operations (attachments.cpp) ----------------------------------------
  void copy_attachments(std::int64_t id, Context& cx);
  void attach_files_to_note(std::int64_t id, std::vector<std::string> paths, Context& cx);
  void on_pending_attachment_remove(std::size_t index, ui::Window& window, Context& cx);
  void on_note_attachment_remove(std::int64_t id, std::string path, ui::Window& window,
                                 Context& cx);
  void on_paths_dropped(const ui::FileDropEvent& event, ui::Window& window, Context& cx);
  void open_drawer(std::int64_t id, ui::Window& window, Context& cx);
  void open_drawer_window(ui::Window& window, Context& cx);
  // Open the open panel for files to attach to the next composed note, or to
  // note `id`; the answer reaches the task below.
  void prompt_attach_compose(Context& cx);
  void prompt_attach_note(std::int64_t id, Context& cx);
  // The composer's open panel answered (none: cancelled).
  void task_attach_prompt_compose(std::optional<std::vector<std::string>> paths, Context& cx);
  // The detail pane's open panel answered for note `id` (none: cancelled).
  void task_attach_prompt_note(std::int64_t id, std::optional<std::vector<std::string>> paths,
                               Context& cx);

  // --- Frame and header (render_frame.cpp) ------------------------------------------
  ui::AnyElement render_search_area(ui::Window& window, Context& cx);
  ui::AnyElement render_mode_button(ui::Window& window, Context& cx);
  ui::AnyElement render_feedback_button(ui::Window& window, Context& cx);
  ui::AnyElement render_menu_button(ui::Window& window, Context& cx);
  // `element` with `id`, moving the window when dragged and running the
  // title-bar action on a double click.
  ui::Div window_drag_area(ui::ElementId id, ui::Div element, Context& cx);

  // --- Compact panel and cards (render_compact.cpp, render_card.cpp) --------------------
  ui::AnyElement render_compact_panel(ui::Window& window, Context& cx);
  ui::AnyElement render_note_card(const store::ItemRow& row, ui::Window& window, Context& cx);
  ui::AnyElement render_card_attachment(const std::string& path, ui::Window& window, Context& cx);
  ui::AnyElement render_pending_attachment(std::size_t index, const std::string& path,
                                           ui::Window& window, Context& cx);
  void on_card_mouse_move(std::int64_t id, const ui::MouseMoveEvent& event, ui::Window& window,
                          Context& cx);
  void on_card_mouse_up(std::int64_t id, const ui::MouseUpEvent& event, ui::Window& window,
                        Context& cx);
  void on_card_click(std::int64_t id, const ui::ClickEvent& event, ui::Window& window, Context& cx);

  // --- Notes window, sidebar and rows (render_notes.cpp, render_sidebar.cpp, render_row.cpp)
  ui::AnyElement render_notes_window(ui::Window& window, Context& cx);
  ui::AnyElement column_divider(ColumnDrag which, ui::ElementId id, ui::Window& window,
                                Context& cx);
  ui::AnyElement render_note_attachment(std::size_t index, const std::string& path,
                                        std::int64_t note, ui::Window& window, Context& cx);
  void expand_sidebar(ui::Window& window, Context& cx);
  void toggle_paragraph_menu(ui::Window& window, Context& cx);
  void apply_paragraph_style(std::string_view prefix, ui::Window& window, Context& cx);
  void open_source_url(std::string url, ui::Window& window, Context& cx);

  ui::AnyElement render_sidebar(float width, ui::Window& window, Context& cx);
  // The delete confirmation over the window while a category delete is pending.
  ui::AnyElement render_delete_category_confirmation(ui::Window& window, Context& cx);
  void select_all_notes(ui::Window& window, Context& cx);
  void select_category(std::string name, ui::Window& window, Context& cx);
  void select_category_subfilter(std::string name, DoneFilter filter, ui::Window& window,
                                 Context& cx);
  void select_trash(ui::Window& window, Context& cx);
  void toggle_category_expanded(std::string name, ui::Window& window, Context& cx);
  void ask_delete_category(std::string name, ui::Point position, ui::Window& window, Context& cx);
  void toggle_new_category_form(ui::Window& window, Context& cx);
  void close_new_category_form(ui::Window& window, Context& cx);
  void pick_category_icon(std::string icon, ui::Window& window, Context& cx);
  void on_new_folder_field_event(const input::TextInputEvent& event, ui::Window& window,
                                 Context& cx);
  void collapse_sidebar(ui::Window& window, Context& cx);
  void dismiss_delete_category(ui::Window& window, Context& cx);
  void delete_category(ui::Window& window, Context& cx);
  void begin_column_drag(ColumnDrag which, ui::Window& window, Context& cx);
  // The root's window-wide move and left release.
  void drag_column(const ui::MouseMoveEvent& event, ui::Window& window, Context& cx);
  void end_column_drag(const ui::MouseUpEvent& event, ui::Window& window, Context& cx);

  // What every row of one render of the list shares, taken once per render.
  struct RowInputs {
    std::optional<std::int64_t> open_note;
    std::span<const std::int64_t> selection;
    std::span<const std::string> terms;  // search_terms of the search text
  };
  // One 74 px row of the notes list.
  ui::AnyElement render_note_row(const store::ItemRow& row, const RowInputs& inputs,
                                 ui::Window& window, Context& cx);
  void toggle_note_selection(std::int64_t id, ui::Window& window, Context& cx);
  void on_note_row_click(std::int64_t id, const ui::ClickEvent& event, ui::Window& window,
                         Context& cx);

  // --- Menus (render_menus.cpp; close_item_menu is with the note operations) -------------
  ui::AnyElement render_header_menu(ui::Window& window, Context& cx);
  // The item menu, tracking the item-menu focus handle in the key context "ItemMenu".
  ui::AnyElement render_item_menu(ui::Window& window, Context& cx);
  void toggle_header_menu(const ui::ClickEvent& event, ui::Window& window, Context& cx);
  void open_item_menu_at(std::int64_t id, ui::Point position, ui::Window& window, Context& cx);
  ui::Div item_menu_entry(std::string label, std::optional<std::string> hint, bool danger,
                          Context& cx);
  ui::Div menu_row(std::string label, Context& cx);
  void toggle_study_mode(ui::Window& window, Context& cx);

  // --- Welcome page (render_welcome.cpp) ----------------------------------------------
  ui::AnyElement render_welcome_page(ui::Window& window, Context& cx);
  ui::AnyElement permission_row(std::string title, std::string description,
                                ui::ElementId granted_id, bool granted, ui::AnyElement request,
                                Context& cx);
  ui::Div grant_button(ui::ElementId id, Context& cx);
  void finish_welcome(ui::Window& window, Context& cx);

  // --- Feedback and import (feedback.cpp) ---------------------------------------------
  ui::AnyElement render_feedback_form(ui::Window& window, Context& cx);
  void open_feedback_form(ui::Window& window, Context& cx);
  void close_feedback_form(ui::Window& window, Context& cx);
  // Escape in either field closes the form.
  void on_feedback_field_event(const input::TextInputEvent& event, ui::Window& window, Context& cx);
  void on_feedback_send_click(ui::Window& window, Context& cx);
  void send_feedback(ui::Window& window, Context& cx);
  void task_send_feedback(std::string message, std::string email, Context& cx);
  // The send's outcome: the server's answer, or none when it was not delivered.
  void apply_feedback_result(std::optional<std::string> answer, Context& cx);
  void start_notes_import(ui::Window& window, Context& cx);
  void task_import_notes(Context& cx);
  void apply_import_result(std::expected<std::vector<store::ImportNote>, std::string> result,
                           Context& cx);

  // --- Settings page (render_settings.cpp) ----------------------------------------------
  ui::AnyElement render_settings(ui::Window& window, Context& cx);
  void open_settings(ui::Window& window, Context& cx);
  void commit_settings_page(ui::Window& window, Context& cx);
  void cancel_settings_page(ui::Window& window, Context& cx);
  void on_hotkey_field_event(const input::TextInputEvent& event, ui::Window& window, Context& cx);

  // --- Updates (updates.cpp) -----------------------------------------------------------
  // Each starts its task, which ends with the view (the constructor calls both).
  void task_startup_check(Context& cx);
  void task_periodic_check(Context& cx);
  void start_background_check(Context& cx);
  // A finished check: the newer release, or none; `due`: the check asked the
  // network. Only the three update keys change, in the file, the copy and the
  // snapshot.
  void apply_check_result(std::optional<import::Release> release, bool due, Context& cx);
  void start_update_install(ui::Window& window, Context& cx);
  void task_update_progress(Context& cx);
  void apply_install_result(import::UpdateResult<std::filesystem::path> result, Context& cx);
  void on_update_chip_click(ui::Window& window, Context& cx);
  // The chip in the sidebar footer; empty while no version is offered.
  ui::AnyElement render_update_chip(ui::Window& window, Context& cx);

  // --- Connection and settings --------------------------------------------------------
  VornServices services;
  store::Store store;
  store::Settings settings;
  std::optional<store::Settings> settings_snapshot;
  std::string default_section{kDefaultSection};
  ui::AnyWindowHandle window;

  // --- Note list snapshot, its filters and the selection ------------------------------
  ListState list;

  // --- Text inputs and the open note ------------------------------------------------
  ui::Entity<input::TextInput> search_input;
  bool search_open = false;
  std::uint64_t search_counter = 0;
  ui::Entity<input::TextInput> capture_input;
  std::vector<std::string> pending_attachments;
  std::optional<OpenNote> open;
  std::uint64_t edit_counter = 0;
  std::optional<InlineEdit> inline_edit;
  std::optional<ui::Entity<drawer::Drawer>> embedded_drawer;
  std::optional<HotkeyFields> hotkey_fields;
  std::optional<FeedbackForm> feedback_form;
  std::optional<NewCategoryForm> new_category_form;

  // --- Menus, panes and gestures ------------------------------------------------------
  std::optional<ItemMenuState> item_menu;
  std::optional<ui::Point> header_menu_anchor;
  bool plus_menu_open = false;
  bool paragraph_menu_open = false;
  std::optional<PendingCategoryDelete> pending_category_delete;
  std::set<std::string> expanded_categories;
  bool sidebar_collapsed = false;
  std::uint64_t sidebar_counter = 0;
  ColumnDrag column_drag = ColumnDrag::None;
  bool window_drag_armed = false;
  std::optional<SwipeTracking> swipe_tracking;
  float swipe_offset = 0;
  bool swipe_moved = false;
  std::optional<std::int64_t> copied_note;
  std::uint64_t copy_generation = 0;
  bool float_on_top = false;

  // --- Welcome page, updates, feedback and import ------------------------------------------
  bool welcome_shown = true;
  platform::PermissionState permissions;
  std::optional<std::string> offered_version;
  UpdateState update_state;
  import::DownloadProgress download_progress;
  std::optional<std::filesystem::path> installed_app_path;
  FeedbackStatus feedback_status;
  bool feedback_in_flight = false;  // one send at a time, whatever the form shows
  bool importing_notes = false;

  // --- Focus handles ---------------------------------------------------------------
  ui::FocusHandle main_focus;
  ui::FocusHandle item_menu_focus;

 private:
  // The store's text of the open note differs from the editor's and is not empty.
  [[nodiscard]] std::optional<std::string> unsaved_editor_text(const ui::App& app) const;
};

// --- Text inputs the main window makes (inputs.cpp) ----------------------------------------
[[nodiscard]] input::TextInput new_note_editor(input::TextInput::Context& cx, std::string text,
                                               bool rendered);
[[nodiscard]] input::TextInput new_edit_note_input(input::TextInput::Context& cx, std::string text,
                                                   bool rendered);
[[nodiscard]] input::TextInput new_capture_input(input::TextInput::Context& cx);
[[nodiscard]] input::TextInput new_search_input(input::TextInput::Context& cx);
[[nodiscard]] input::TextInput new_feedback_message_input(input::TextInput::Context& cx);
[[nodiscard]] input::TextInput new_feedback_email_input(input::TextInput::Context& cx);
[[nodiscard]] input::TextInput new_category_name_input(input::TextInput::Context& cx);
// A hotkey field with the default hotkey `placeholder`, holding `text`.
[[nodiscard]] input::TextInput new_hotkey_input(input::TextInput::Context& cx,
                                                std::string placeholder, std::string text);

// --- Pure helpers of the screens ---------------------------------------------------------
// The image test of attachments (attachments.cpp).
[[nodiscard]] bool is_image_path(std::string_view path);
// Links in a card's plain text, by start (render_card.cpp).
[[nodiscard]] std::vector<DetectedLink> detect_links(std::string_view text);
// Where a card's bold headline ends; none when it has none (render_card.cpp).
[[nodiscard]] std::optional<std::size_t> headline_end(std::string_view text);
// Frame builders (render_frame.cpp).
[[nodiscard]] ui::Div selection_bar_button(ui::ElementId id, std::string label);
[[nodiscard]] ui::Div toolbar_text_button(ui::ElementId id, std::string label);
// A list row's two lines from a note preview: the first line and the rest
// (inner line feeds as spaces), each trimmed (render_row.cpp).
struct RowLines {
  std::string title;
  std::string snippet;
  friend bool operator==(const RowLines&, const RowLines&) = default;
};
[[nodiscard]] RowLines row_lines(std::string_view preview);
// The notes window's column widths for one render: stored widths squeezed so
// the detail pane keeps 420 px while a note is open (render_notes.cpp).
struct ColumnWidths {
  float sidebar = 0;
  float list = 0;
  friend bool operator==(const ColumnWidths&, const ColumnWidths&) = default;
};
[[nodiscard]] ColumnWidths fit_columns(float content_width, float sidebar_width, float list_width,
                                       bool sidebar_collapsed, bool note_open);
// The sidebar's row shape (render_sidebar.cpp).
[[nodiscard]] ui::Div render_category_row(std::string_view label, std::string_view icon,
                                          std::int64_t count, bool selected, std::size_t index);
// Settings page builders and key caps (render_settings.cpp).
[[nodiscard]] ui::Div settings_row(std::string title, std::string subtitle, ui::AnyElement control);
[[nodiscard]] ui::Div settings_switch(ui::ElementId id, bool on);
[[nodiscard]] ui::Div settings_button(ui::ElementId id, std::string label, bool primary);
[[nodiscard]] ui::Div segment_button(ui::ElementId id, std::string label, std::string_view value,
                                     std::string_view current);
[[nodiscard]] std::vector<std::string> shortcut_key_caps(std::string_view hotkey);
[[nodiscard]] std::string shortcut_token_symbol(std::string_view token);

// --- Template definitions --------------------------------------------------------------
template <class E, class U>
void Vorn::subscribe_in_window(Context& cx, const ui::Entity<U>& emitter,
                               void (Vorn::*method)(const E&, ui::Window&, Context&)) {
  cx.template subscribe<E>(emitter, [method](Vorn& view, const E& event, Context& c) {
      const ui::AnyWindowHandle handle = view.window;
      (void)c.app().update_window(handle,
                                  [&](ui::Window& w, ui::App&) { (view.*method)(event, w, c); });
    }).detach();
}

}  // namespace vorn::app
