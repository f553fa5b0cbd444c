#pragma once
// The fake desktop backend: every service of os::Desktop, in memory,
// deterministic and scriptable by tests.
//
// Time is virtual: the run loop's delayed messages wait on a ManualClock that
// only `FakeRunLoop::advance` moves. Other applications are FakeApps whose
// selection, accessibility answers and reaction to a synthesized copy tests
// set up; the pasteboard, hot keys, event tap, toast window, status item and
// windows keep what was done to them for inspection and can be told to fail.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/time.h"
#include "os/desktop.h"
#include "os/file_panels.h"

namespace vorn::os::fake {

// ---------------------------------------------------------------------------
// Run loop

class FakeRunLoop final : public RunLoop {
 public:
  explicit FakeRunLoop(ManualClock& clock) : clock_(clock) {}

  void post(std::function<void()> fn) override;
  void post_after(MessageKey key, std::chrono::milliseconds delay,
                  std::function<void()> fn) override;
  void cancel(const MessageKey& key) override;

  // Moves virtual time forward by `d`, running each delayed message at its due
  // time (the clock set to it first) and the posted messages queued meanwhile.
  void advance(std::chrono::milliseconds d);
  // Runs posted messages until none is queued (messages they post run too).
  // Returns how many ran.
  std::size_t run_posted();
  // Waits (in real time, at most `limit`) until `done` holds, running posted
  // messages as they arrive from other threads and looking at `done` again
  // at least every few milliseconds. Returns whether `done` held.
  bool run_posted_until(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(20));
  // How many messages were ever posted (from any thread).
  [[nodiscard]] std::size_t posted_count() const;
  // Delayed messages of `key` still pending.
  [[nodiscard]] std::size_t pending(const MessageKey& key) const;
  // Time until the first pending message of `key` is due; none when none is pending.
  [[nodiscard]] std::optional<std::chrono::milliseconds> due_in(const MessageKey& key) const;

 private:
  struct Delayed {
    std::chrono::nanoseconds due;
    uint64_t order;
    MessageKey key;
    std::function<void()> fn;
  };
  ManualClock& clock_;
  std::vector<Delayed> delayed_;  // main thread only
  uint64_t next_order_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable posted_cv_;
  std::deque<std::function<void()>> posted_;  // guarded by mutex_
  std::size_t posted_total_ = 0;              // guarded by mutex_
};

// ---------------------------------------------------------------------------
// Other applications

// One application of the fake desktop.
struct FakeApp {
  RunningApp info;
  // What a read of its focused element's selected text answers.
  AxRead::Status ax_status = AxRead::Status::no_value;
  std::string selection;  // raw bytes, when ax_status is text
  // The selection can be read only once its enhanced user interface is on.
  bool selection_needs_enhanced_ui = false;
  bool enhanced_ui = false;
  // How it answers a synthesized command-C: it puts `copy_text` (default: the
  // selection) on the pasteboard after this delay; none: it never copies.
  std::optional<std::chrono::milliseconds> copy_delay;
  std::optional<std::string> copy_text;
  int copies_received = 0;
};

// The applications and which one is in front; shared by the workspace,
// accessibility and key-event fakes.
struct FakeWorld {
  std::map<pid_t, FakeApp> apps;
  std::optional<pid_t> frontmost;
  [[nodiscard]] FakeApp* front();
  [[nodiscard]] FakeApp* app(pid_t pid);
};

// ---------------------------------------------------------------------------
// Services

class FakePasteboard final : public Pasteboard {
 public:
  [[nodiscard]] int64_t change_count() const override { return count_; }
  [[nodiscard]] std::optional<std::string> string_for_type(std::string_view type) const override;
  [[nodiscard]] std::optional<std::vector<std::optional<std::string>>> read_attributed_strings()
      const override;
  void clear_contents() override;
  bool set_string(std::string_view text, std::string_view type) override;
  [[nodiscard]] PasteboardSnapshot snapshot() const override { return items_; }
  bool restore(const PasteboardSnapshot& items) override;

  // Another program copies `text` as plain text (the count moves once).
  void external_copy(std::string_view text);
  // Another program copies rich text only (no plain-text type).
  void set_rich_only(std::string_view text);
  // Another program copies these items.
  void external_items(PasteboardSnapshot items);
  [[nodiscard]] const PasteboardSnapshot& items() const { return items_; }

  bool fail_attributed_read = false;

 private:
  PasteboardSnapshot items_;
  int64_t count_ = 0;
};

class FakeWorkspace final : public Workspace {
 public:
  explicit FakeWorkspace(FakeWorld& world) : world_(world) {}
  [[nodiscard]] std::optional<RunningApp> frontmost() const override;
  bool open_url(std::string_view url) override;

  std::vector<std::string> opened_urls;
  bool url_opener_present = true;

 private:
  FakeWorld& world_;
};

class FakeAccessibility final : public Accessibility {
 public:
  explicit FakeAccessibility(FakeWorld& world) : world_(world) {}
  [[nodiscard]] bool is_trusted() const override { return trusted; }
  bool trusted_with_prompt() override;
  [[nodiscard]] AxRead focused_selected_text() override;
  bool set_enhanced_user_interface(pid_t pid, bool on) override;

  bool trusted = true;
  bool system_wide_fails = false;
  int prompts = 0;
  int reads = 0;
  std::vector<std::pair<pid_t, bool>> enhanced_ui_sets;

 private:
  FakeWorld& world_;
};

class FakeKeyEvents final : public KeyEvents {
 public:
  FakeKeyEvents(FakeWorld& world, RunLoop& run_loop, FakePasteboard& pasteboard)
      : world_(world), run_loop_(run_loop), pasteboard_(pasteboard) {}
  [[nodiscard]] std::optional<KeyStroke> make_keystroke(uint16_t key_code, uint64_t flags) override;
  void post_to_pid(pid_t pid, const KeyStroke& stroke) override;
  void post_hid(const KeyStroke& stroke) override;

  // One posted key stroke: where it went (pid, or 0 for the input tap).
  struct Post {
    pid_t pid = 0;
    bool hid = false;
    KeyStroke stroke;
    friend bool operator==(const Post&, const Post&) = default;
  };
  std::vector<Post> posts;
  bool fail_source = false;

 private:
  void deliver(FakeApp* app, const KeyStroke& stroke);
  FakeWorld& world_;
  RunLoop& run_loop_;
  FakePasteboard& pasteboard_;
};

class FakeHotKeys final : public HotKeys {
 public:
  Result<void> install_handler(std::function<void(HotKeyId)> handler) override;
  Result<HotKeyRef> register_hot_key(uint32_t key_code, uint32_t modifiers, HotKeyId id) override;
  void unregister_hot_key(HotKeyRef ref) override;

  struct Registration {
    uint32_t key_code = 0;
    uint32_t modifiers = 0;
    HotKeyId id;
    friend bool operator==(const Registration&, const Registration&) = default;
  };
  // Live registrations in registration order.
  [[nodiscard]] std::vector<Registration> registrations() const;
  // The user presses a registered combination (or any id the test names).
  void press(HotKeyId id);
  // Another program holds this combination: registering it is refused.
  void refuse(uint32_t key_code, uint32_t modifiers) { refused_.insert({key_code, modifiers}); }

  int install_calls = 0;
  int handlers_installed = 0;
  bool fail_install = false;

 private:
  std::function<void(HotKeyId)> handler_;
  std::map<HotKeyRef, Registration> live_;
  std::set<std::pair<uint32_t, uint32_t>> refused_;
  HotKeyRef next_ref_ = 1;
};

class FakeEventTaps final : public EventTaps {
 public:
  [[nodiscard]] std::unique_ptr<EventTap> create(
      uint64_t mask, std::function<void(const TapEvent&)> callback) override;

  // The user's input: delivered to every live tap that is enabled and whose mask has its type.
  void inject(const TapEvent& event);
  [[nodiscard]] bool any_enabled() const;

  bool fail_create = false;
  int created = 0;
  uint64_t last_mask = 0;

 private:
  struct Tap;
  friend struct Tap;
  std::vector<Tap*> live_;
};

class FakeToastWindow final : public ToastWindow {
 public:
  FakeToastWindow(ToastWindowOptions window_options,
                  std::function<double(std::string_view)> measure)
      : options(std::move(window_options)),
        text(this->options.label_text),
        color(this->options.label_color),
        measure_(std::move(measure)) {}
  void set_label_text(std::string_view t) override { text = t; }
  void set_label_color(const Rgba& c) override { color = c; }
  double size_label_to_fit(double origin_x, double origin_y) override;
  void set_frame(const Rect& f) override { frame = f; }
  void set_alpha(double a) override { alpha = a; }
  void order_front_regardless() override {
    visible = true;
    ++fronted;
  }
  void order_out() override { visible = false; }

  ToastWindowOptions options;
  std::string text;
  Rgba color;
  Rect label_frame;
  Rect frame;
  double alpha = 0;
  bool visible = false;
  int fronted = 0;

 private:
  std::function<double(std::string_view)> measure_;
};

class FakeToastSurface final : public ToastSurface {
 public:
  // `measure`: the width of a label text (bold, 12.5 pt); by default 6.5 pt
  // per Unicode scalar value.
  explicit FakeToastSurface(std::function<double(std::string_view)> measure = {});
  [[nodiscard]] std::unique_ptr<ToastWindow> create(const ToastWindowOptions& options) override;

  // The window created last; null before the first.
  FakeToastWindow* window = nullptr;
  int created = 0;
  bool fail_create = false;

 private:
  std::function<double(std::string_view)> measure_;
};

class FakeScreens final : public Screens {
 public:
  [[nodiscard]] std::optional<Rect> main_visible_frame() const override { return main; }
  [[nodiscard]] std::vector<Rect> all_visible_frames() const override { return all; }

  std::optional<Rect> main = Rect{0, 0, 1440, 875};
  std::vector<Rect> all = {Rect{0, 0, 1440, 875}};
};

class FakeStatusItem final : public StatusItem {
 public:
  bool set_image(std::string_view png, double width, double height, bool template_image) override;
  void set_title(std::string_view t) override { title = t; }
  void set_action(std::function<void()> action) override { action_ = std::move(action); }

  // The user clicks the button.
  void click() {
    if (action_) action_();
  }

  bool decodes = true;  // false: every image is refused as undecodable
  bool has_image = false;
  Size image_size;
  bool template_image = false;
  std::string title;

 private:
  std::function<void()> action_;
};

class FakeStatusBar final : public StatusBar {
 public:
  [[nodiscard]] std::unique_ptr<StatusItem> create_item(double length) override;

  FakeStatusItem* item = nullptr;  // the item created last
  double last_length = 0;
  int created = 0;
  bool absent = false;
  bool images_decode = true;
};

class FakePermissions final : public Permissions {
 public:
  [[nodiscard]] MicrophoneStatus microphone_status() const override { return microphone; }
  void request_microphone() override { ++microphone_requests; }
  [[nodiscard]] bool screen_capture_preflight() const override { return screen_capture; }

  MicrophoneStatus microphone = MicrophoneStatus::authorized;
  bool screen_capture = true;
  int microphone_requests = 0;
};

class FakeSharing final : public Sharing {
 public:
  bool show_picker(std::string_view text, const Rect& anchor, WindowRef window,
                   int preferred_edge) override;

  struct Shown {
    std::string text;
    Rect anchor;
    WindowRef window = 0;
    int edge = 0;
  };
  std::vector<Shown> shown;
  bool fail = false;
};

class FakeAppWindows final : public AppWindows {
 public:
  // One window of the application.
  struct Window {
    uint64_t style_mask = 15;  // titled, closable, miniaturizable, resizable
    bool panel = false;
    bool visible = true;
    bool miniaturized = false;
    std::optional<Size> content_view = Size{400, 300};
    int level = kNormalWindowLevel;
    std::optional<Size> min_size;
    std::optional<Size> max_size;
    // Each standard button's hidden flag; none: the window has no such button.
    std::array<std::optional<bool>, 3> buttons{false, false, false};
    bool hides_on_deactivate = true;
    uint64_t collection_behavior = 0;
    int fronted = 0;
  };

  // Adds a window (last in order) and returns its handle.
  WindowRef add(Window w);
  void remove(WindowRef w);
  [[nodiscard]] Window& at(WindowRef w) { return windows_.at(w); }

  [[nodiscard]] bool is_active() const override { return active; }
  void hide_app() override;
  void unhide_app() override { hidden = false; }
  void activate_ignoring_other_apps() override;
  [[nodiscard]] std::vector<WindowRef> windows() const override { return order_; }
  [[nodiscard]] std::optional<WindowRef> key_window() const override { return key; }
  [[nodiscard]] uint64_t style_mask(WindowRef w) const override;
  [[nodiscard]] bool is_panel(WindowRef w) const override;
  [[nodiscard]] bool is_visible(WindowRef w) const override;
  [[nodiscard]] bool is_miniaturized(WindowRef w) const override;
  [[nodiscard]] std::optional<Size> content_view_size(WindowRef w) const override;
  void deminiaturize(WindowRef w) override;
  void make_key_and_order_front(WindowRef w) override;
  void set_level(WindowRef w, int level) override;
  void set_content_min_size(WindowRef w, Size size) override;
  void set_content_max_size(WindowRef w, Size size) override;
  bool set_button_hidden(WindowRef w, WindowButton button, bool hidden) override;
  void set_hides_on_deactivate(WindowRef w, bool hides) override;
  void set_collection_behavior(WindowRef w, uint64_t behavior) override;

  bool active = true;
  bool hidden = false;
  int activations = 0;
  int hides = 0;
  std::optional<WindowRef> key;

 private:
  const Window* find(WindowRef w) const;
  Window* find(WindowRef w);
  std::map<WindowRef, Window> windows_;
  std::vector<WindowRef> order_;
  WindowRef next_ = 1;
};

class FakeSystemInfo final : public SystemInfo {
 public:
  [[nodiscard]] std::optional<std::string> os_version_string() const override { return os_version; }

  std::optional<std::string> os_version = "Linux 6.1 (fake)";
};

// File panels: every request is kept until the test answers it (calling its
// answer as the main thread would).
class FakeFilePanels final : public FilePanels {
 public:
  struct SaveRequest {
    std::filesystem::path folder;
    std::string suggested_name;
    SavePanelAnswer answer;
  };
  void prompt_for_new_path(const std::filesystem::path& folder, std::string_view suggested_name,
                           SavePanelAnswer answer) override {
    save_requests.push_back({folder, std::string(suggested_name), std::move(answer)});
  }
  void prompt_for_paths(OpenPanelAnswer answer) override {
    open_requests.push_back(std::move(answer));
  }

  std::vector<SaveRequest> save_requests;
  std::vector<OpenPanelAnswer> open_requests;
};

// ---------------------------------------------------------------------------
// The whole backend

class FakeDesktop final {
 public:
  // Virtual time starts at `start`.
  explicit FakeDesktop(Timestamp start = {1'772'874'300, 0});
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

  // The services, for handing down.
  [[nodiscard]] Desktop desktop();

  // Adds an application and returns it.
  FakeApp& add_app(FakeApp app);
  // Puts the application `pid` in front; none: no application in front.
  void set_frontmost(std::optional<pid_t> pid) { world.frontmost = pid; }

  ManualClock clock;
  FakeWorld world;
  FakeRunLoop run_loop{clock};
  FakePasteboard pasteboard;
  FakeWorkspace workspace{world};
  FakeHotKeys hot_keys;
  FakeAccessibility accessibility{world};
  FakeKeyEvents key_events{world, run_loop, pasteboard};
  FakeEventTaps event_taps;
  FakeToastSurface toast_surface;
  FakeScreens screens;
  FakeStatusBar status_bar;
  FakePermissions permissions;
  FakeSharing sharing;
  FakeAppWindows app_windows;
  FakeSystemInfo system_info;
  FakeFilePanels file_panels;
};

}  // namespace vorn::os::fake
