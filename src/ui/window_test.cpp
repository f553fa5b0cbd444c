/*
 * Tests drive Window and App through the headless TestApp, which records what each backend window
 * was told and lets a test run the event loop until it is idle. Most window tests open a Root view
 * that holds a Counter child through open_root, then check window records, typed root lookup,
 * deferred removal and which windows a notify redraws. The input-handler test routes typed and
 * composed text through the focused Field's handler from the last frame. The final tests cover
 * asset lookup, run/reopen/quit and clipboard items.
 */
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/app.h"
#include "ui/headless/test_app.h"

namespace vorn::ui {
namespace {

using ::testing::ElementsAre;

// Counts its renders, so a test can see whether a notify led to a redraw of the window showing it.
struct Counter {
  int renders = 0;
  AnyElement render(Window&, Context<Counter>&) {
    ++renders;
    return div().id("counter");
  }
};

// The root view of every open_root window; it shows `counter` as a child view, and `note_id` lets
// tests tell one window's root from another's.
struct Root {
  Entity<Counter> counter;
  int renders = 0;
  long note_id = 0;
  AnyElement render(Window&, Context<Root>&) {
    ++renders;
    return div().id("root").child(view(counter));
  }
};

struct Other {
  AnyElement render(Window&, Context<Other>&) { return div(); }
};

class WindowTest : public ::testing::Test {
 protected:
  // `note_id` is copied into the builder, so each window's Root carries the value it was opened
  // with; the builder makes the Counter first so that Root can hold it.
  AnyWindowHandle open_root(WindowOptions options, long note_id = 0) {
    auto handle = t.open_window(std::move(options), [note_id](Window&, App& app) {
      auto counter = app.make<Counter>([](Context<Counter>&) { return Counter{}; });
      return AnyView(app.make<Root>([&](Context<Root>&) { return Root{counter, 0, note_id}; }));
    });
    EXPECT_TRUE(handle);
    return *handle;
  }
  TestApp t;
};

// The first and third windows have no origin, so the backend centres them; the second gives one
// and is placed there as a floating panel.
TEST_F(WindowTest, OptionsReachTheBackendAndACentredWindowIsCentred) {
  open_root({.title = "",
             .size = {720, 660},
             .min_size = Size{620, 560},
             .titlebar = TitlebarOptions{.transparent = true,
                                         .full_size_content = true,
                                         .traffic_light_position = Point{12, 12}},
             .background = WindowBackground::blurred,
             .app_id = "vorn"});
  open_root({.title = "Pinned 3",
             .origin = Point{144, 144},
             .size = {300, 240},
             .kind = WindowKind::floating_panel,
             .min_size = Size{200, 120},
             .app_id = "vorn"});
  open_root({.size = {1160, 780}, .state = WindowState::zoomed});
  const WindowRecord& main = t.record(0);
  // Centred on the 1440 x 900 display: x = (1440 - 720) / 2 = 360 and y = (900 - 660) / 2 = 120.
  EXPECT_EQ(main.bounds, (Bounds{{360, 120}, {720, 660}}));  // display 1440 x 900
  EXPECT_EQ(main.min_size, (Size{620, 560}));
  EXPECT_EQ(main.options.app_id, "vorn");
  ASSERT_TRUE(main.options.titlebar);
  EXPECT_EQ(main.options.titlebar->traffic_light_position, (Point{12, 12}));
  EXPECT_EQ(main.options.background, WindowBackground::blurred);
  const WindowRecord& pin = t.record(1);
  EXPECT_EQ(pin.bounds, (Bounds{{144, 144}, {300, 240}}));
  EXPECT_EQ(pin.options.kind, WindowKind::floating_panel);
  // A floating panel is reported as always on top, although its options do not ask for it.
  EXPECT_TRUE(pin.always_on_top);
  EXPECT_EQ(pin.title, "Pinned 3");
  EXPECT_TRUE(pin.visible);
  const WindowRecord& zoomed = t.record(2);
  EXPECT_TRUE(zoomed.zoomed);
  // Each window opens taking the focus, so only the last one opened stays active.
  EXPECT_TRUE(zoomed.active);  // the last window opened with focus has it
  EXPECT_FALSE(main.active);
}

TEST_F(WindowTest, ZoomToggleAndSizeLimits) {
  auto h = open_root({.size = {1160, 780}, .state = WindowState::zoomed});
  Window& w = t.window(h);
  EXPECT_TRUE(w.is_zoomed());
  // While zoomed, the content fills the whole 1440 x 900 display rather than the requested 1160 x
  // 780.
  EXPECT_EQ(w.content_size(), (Size{1440, 900}));
  w.zoom();
  EXPECT_FALSE(w.is_zoomed());
  // Un-zooming restores the requested size centred: (1440 - 1160) / 2 = 140 and (900 - 780) / 2 =
  // 60.
  EXPECT_EQ(w.bounds(), (Bounds{{140, 60}, {1160, 780}}));  // back to its size, centred
  w.set_content_size_limits(Size{820, 520}, Size{100000, 100000});
  w.set_content_size({500, 400});
  // The 500 x 400 request is raised to the 820 x 520 minimum.
  EXPECT_EQ(w.content_size(), (Size{820, 520}));
  w.set_content_size_limits(Size{320, 320}, Size{480, 100000});
  // The new limits clamp the current size: a width of 820 falls to the 480 maximum, and a height
  // of 520 lies inside [320, 100000], so it stays.
  EXPECT_EQ(w.content_size(), (Size{480, 520}));
  w.start_window_move();
  w.set_buttons_hidden(true);
  w.minimize();
  EXPECT_TRUE(w.is_minimized());
  w.restore();
  w.hide();
  EXPECT_FALSE(w.is_visible());
  w.show();
  EXPECT_TRUE(w.is_visible());
  EXPECT_FALSE(w.is_minimized());
  EXPECT_TRUE(w.show_character_palette());
  const WindowRecord& r = t.record(0);
  EXPECT_EQ(r.move_requests, 1);
  EXPECT_TRUE(r.buttons_hidden);
  // The backend log shows each command once, in call order; the getters such as is_zoomed and
  // is_visible do not appear in it.
  EXPECT_THAT(r.calls,
              ElementsAre("toggle_zoom", "set_content_size_limits 820x520 100000x100000",
                          "set_content_size 500x400", "set_content_size_limits 320x320 480x100000",
                          "start_move", "set_buttons_hidden true", "minimize", "restore", "hide",
                          "show", "show_character_palette"));
}

TEST_F(WindowTest, WindowListGivesTypedRootsAndSkipsARootInAnUpdate) {
  auto a = open_root({}, 11);
  auto b = open_root({}, 12);
  ASSERT_THAT(t.app().windows(), ElementsAre(a, b));
  // b's root is a Root made with note_id 12, so the typed lookup succeeds and reads that value;
  // asking for Other gives none.
  auto root = b.root_as<Root>(t.app());
  ASSERT_TRUE(root);
  EXPECT_EQ(t.app().read(*root).note_id, 12);
  EXPECT_FALSE(b.root_as<Other>(t.app()).has_value());
  t.app().update(*root, [&](Root&, Context<Root>&) {
    // While its root is being updated, b's root cannot be read and gives none; a's root, not in an
    // update, still resolves.
    EXPECT_FALSE(b.root_as<Root>(t.app()).has_value());  // cannot be read now
    EXPECT_TRUE(a.root_as<Root>(t.app()).has_value());
  });
}

TEST_F(WindowTest, RemovalIsDeferredUntilTheUpdateEnds) {
  auto h = open_root({});
  auto root = *h.root_as<Root>(t.app());
  auto weak_root = root.downgrade();
  auto counter = t.app().read(root).counter.downgrade();
  std::vector<std::string> log;
  t.app().update(root, [&](Root&, Context<Root>& cx) {
    t.window(h).remove_window();
    // Removal is only queued, so the window is still open inside the update that asked for it.
    log.push_back(t.app().window(h) ? "open during update" : "closed during update");
    // Queued after the removal, so it runs once the window is gone.
    cx.defer([&](Root&, Context<Root>&) {
      // The deferral was queued after the removal, so it runs once the window has closed.
      log.push_back(t.app().window(h) ? "deferred: open" : "deferred: closed");
    });
  });
  log.push_back(t.app().window(h) ? "open after" : "closed after");
  EXPECT_THAT(log, ElementsAre("open during update", "deferred: closed", "closed after"));
  EXPECT_TRUE(t.record(0).closed);
  EXPECT_TRUE(t.app().windows().empty());
  // Our handle still holds the root; the window's own went. Its child goes with it.
  EXPECT_TRUE(weak_root.is_alive());
  { auto last = std::move(root); }
  EXPECT_FALSE(weak_root.is_alive());
  EXPECT_FALSE(counter.is_alive());
}

TEST_F(WindowTest, AViewMayRemoveItsOwnWindowAndDropItself) {
  auto h = open_root({});
  std::optional<Entity<Root>> root = h.root_as<Root>(t.app());
  auto weak = root->downgrade();
  root.reset();  // only the window holds it now
  // The view asks for its own removal while only the window holds it; it stays usable until the
  // update returns, then it and its child are freed, leaving no entities.
  ASSERT_TRUE(weak.update(t.app(), [&](Root& self, Context<Root>&) {
    t.window(h).remove_window();
    self.renders = -1;  // still ours until the update ends
  }));
  EXPECT_FALSE(weak.is_alive());
  EXPECT_EQ(t.app().entity_count(), 0u);
}

TEST_F(WindowTest, AWindowOpenedFromADeferredEffectIsBuiltAndDrawn) {
  auto main = open_root({});
  auto root = *main.root_as<Root>(t.app());
  std::optional<AnyWindowHandle> pin;
  t.app().update(root, [&](Root&, Context<Root>& cx) {
    // Opened after this update, as the main view opens pinned-note windows.
    cx.defer([&](Root&, Context<Root>& later) {
      // The cascade offset cycles through six steps. With only the main window open, k = 1, so the
      // origin is 120 + 24 = 144 on both axes, as checked below.
      const float k = static_cast<float>(later.app().windows().size() % 6);
      WindowOptions options;
      options.origin = Point{120 + 24 * k, 120 + 24 * k};
      options.size = {300, 240};
      options.kind = WindowKind::floating_panel;
      auto opened = later.app().open_window(options, [](Window&, App& app) {
        return AnyView(app.make<Other>([](Context<Other>&) { return Other{}; }));
      });
      ASSERT_TRUE(opened);
      pin = *opened;
    });
  });
  ASSERT_TRUE(pin);
  EXPECT_EQ(t.record(1).bounds.origin, (Point{144, 144}));
  // A window opened inside an update has not drawn yet; running the loop gives it its first frame.
  t.run_until_parked();  // opened inside an update: its first frame comes at the next turn
  EXPECT_EQ(t.window(*pin).frame_count(), 1u);
  // For this backend, the title-bar double-click action zooms the window.
  t.window(*pin).titlebar_double_click();
  EXPECT_TRUE(t.window(*pin).is_zoomed());
}

TEST_F(WindowTest, OpenFailureIsReportedAndOpensNothing) {
  // The injected failure makes the next open fail before the builder runs, so no view is made and
  // no window is listed.
  t.platform().fail_next_window_open(Error{ErrorKind::io, 0, "no display"});
  bool built = false;
  auto h = t.app().open_window({}, [&](Window&, App& app) {
    built = true;
    return AnyView(app.make<Other>([](Context<Other>&) { return Other{}; }));
  });
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().message, "no display");
  EXPECT_FALSE(built);
  EXPECT_TRUE(t.app().windows().empty());
}

TEST_F(WindowTest, NotifyRedrawsOnlyWindowsThatShowTheEntity) {
  auto a = open_root({});
  auto b = open_root({});
  auto root_a = *a.root_as<Root>(t.app());
  auto counter_a = t.app().read(root_a).counter;
  // b's frame count is taken before the notify, to show later that b was not redrawn.
  const size_t frames_b = t.window(b).frame_count();
  EXPECT_EQ(t.app().read(counter_a).renders, 1);
  t.app().update(counter_a, [](Counter&, Context<Counter>& cx) { cx.notify(); });
  // The notify only marks a dirty; the Counter renders again when the loop draws dirty windows.
  EXPECT_TRUE(t.window(a).is_dirty());
  t.run_until_parked();
  EXPECT_EQ(t.app().read(counter_a).renders, 2);
  EXPECT_EQ(t.window(b).frame_count(), frames_b);
  // An entity no window shows redraws nothing.
  auto loose = t.app().make<Counter>([](Context<Counter>&) { return Counter{}; });
  t.app().update(loose, [](Counter&, Context<Counter>& cx) { cx.notify(); });
  // A notify of an entity that no window rendered in its last frame leaves no window dirty, so
  // nothing is drawn.
  EXPECT_EQ(t.app().draw_dirty_windows(), 0u);
}

TEST_F(WindowTest, ActivationAndFocus) {
  auto a = open_root({});
  auto b = open_root({});
  EXPECT_FALSE(t.window(a).is_active());
  t.window(a).activate();
  EXPECT_TRUE(t.window(a).is_active());
  EXPECT_FALSE(t.window(b).is_active());
  FocusHandle f = t.app().focus_handle();
  t.window(a).focus(f);
  EXPECT_TRUE(f.is_focused(t.window(a)));
  EXPECT_FALSE(f.is_focused(t.window(b)));
  // The focus is set, but no element in a's last frame tracks this handle.
  EXPECT_FALSE(t.window(a).is_in_frame(f.id()));  // no element tracks it
  t.window(a).blur();
  EXPECT_FALSE(t.window(a).focused().has_value());
}

// A field that takes text through the platform input handler.
struct Field {
  // Made from the entity's context, so the window can match it against the element that tracks it.
  FocusHandle focus;
  std::string text;
  std::optional<Utf16Range> marked;
  bool shown = true;
  AnyElement render(Window& window, Context<Field>& cx);
};

// Edits the Field directly by byte offsets, which works here only because the composed text is
// ASCII. It holds the field weakly and reports no marked range once the field is gone.
class FieldHandler final : public InputHandler {
 public:
  explicit FieldHandler(WeakEntity<Field> field) : field_(std::move(field)) {}
  std::optional<Utf16Selection> selected_text_range(bool, Window&, App&) override { return {}; }
  std::optional<Utf16Range> marked_text_range(Window&, App& app) override {
    auto f = field_.upgrade();
    return f ? app.read(*f).marked : std::nullopt;
  }
  std::optional<std::string> text_for_range(Utf16Range, Utf16Range&, Window&, App&) override {
    return std::nullopt;
  }
  void replace_text_in_range(std::optional<Utf16Range>, std::string_view text, Window&,
                             App& app) override {
    field_.update(app, [&](Field& f, Context<Field>& cx) {
      // A commit replaces any composition: with "abka" marked {2, 4}, the text is cut back to "ab"
      // before the new text is appended.
      if (f.marked) f.text.resize(f.marked->start);  // ASCII only: UTF-16 and bytes agree
      f.text += text;
      f.marked.reset();
      cx.notify();
    });
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view text,
                                      std::optional<Utf16Range>, Window&, App& app) override {
    field_.update(app, [&](Field& f, Context<Field>&) {
      // A new composition starts at the end of the text; a continuing one replaces its marked
      // range. For "ab" and then "k", start = 2 and the mark becomes {2, 3}; "ka" then gives
      // "abka" marked {2, 4}.
      std::size_t start = f.marked ? f.marked->start : f.text.size();
      f.text.resize(start);
      f.text += text;
      f.marked = text.empty() ? std::nullopt : std::optional(Utf16Range{start, f.text.size()});
    });
  }
  void unmark_text(Window&, App& app) override {
    field_.update(app, [](Field& f, Context<Field>&) { f.marked.reset(); });
  }
  // Ten pixels per unit, so the candidate area shows which range it was asked for.
  std::optional<Bounds> bounds_for_range(Utf16Range range, Window&, App&) override {
    // With the mark {2, 4}, the candidate area starts at x = 2 * 10 = 20, which is what the second
    // draw reports.
    return Bounds{{static_cast<float>(range.start) * 10, 0}, {2, 18}};
  }
  std::optional<std::size_t> character_index_for_point(Point, Window&, App&) override { return {}; }

 private:
  WeakEntity<Field> field_;
};

AnyElement Field::render(Window& window, Context<Field>& cx) {
  // A hidden field registers no handler and tracks no focus, so after the next frame nothing takes
  // text.
  if (!shown) return div();
  // The handler is registered anew on each render and lasts for that frame only.
  window.handle_input(focus, std::make_unique<FieldHandler>(cx.weak()));
  return div().id("field").track_focus(focus);
}

TEST(InputHandlerTest, TextReachesOnlyTheFocusedFieldOfTheLastFrame) {
  TestApp t;
  std::optional<Entity<Field>> field;
  auto h = t.open_window({}, [&](Window&, App& app) {
    field = app.make<Field>([](Context<Field>& cx) { return Field{.focus = cx.focus_handle()}; });
    return AnyView(*field);
  });
  ASSERT_TRUE(h);
  // Nothing is focused, so the typing is refused and the platform was told of no text input.
  EXPECT_FALSE(t.type(*h, "lost"));  // not focused
  EXPECT_FALSE(t.record(0).text_input);
  t.window(*h).focus(t.app().read(*field).focus);
  // The field's element from the opening frame tracks the newly focused handle, so typing reaches
  // it without another draw.
  EXPECT_TRUE(t.type(*h, "ab"));
  // Focused and taking text, with no caret to place a candidate window at.
  t.draw(*h);
  // Nothing is marked yet, so the target carries no candidate bounds.
  EXPECT_EQ(t.record(0).text_input, TextInputTarget{});
  EXPECT_TRUE(t.compose(*h, "k"));
  EXPECT_TRUE(t.compose(*h, "ka"));
  EXPECT_EQ(t.app().read(*field).text, "abka");
  EXPECT_EQ(t.app().read(*field).marked, (Utf16Range{2, 4}));
  t.draw(*h);
  EXPECT_EQ(t.record(0).text_input, (TextInputTarget{Bounds{{20, 0}, {2, 18}}}));
  EXPECT_TRUE(t.type(*h, "か"));  // the commit replaces the composition
  EXPECT_EQ(t.app().read(*field).text, "abか");
  EXPECT_FALSE(t.app().read(*field).marked);
  // A frame without the field's element leaves nothing to take text.
  t.app().update(*field, [](Field& f, Context<Field>& cx) {
    f.shown = false;
    cx.notify();
  });
  // The redraw that hid the field dropped its handler, so typing and unmarking both fail and text
  // input is turned off.
  EXPECT_FALSE(t.type(*h, "x"));
  EXPECT_FALSE(t.unmark(*h));
  EXPECT_FALSE(t.record(0).text_input);
}

// --- App services ------------------------------------------------------------------------

struct TwoAssets final : AssetSource {
  std::optional<std::span<const std::uint8_t>> load(std::string_view path) const override {
    // Only this exact path resolves; the lookups below that differ in letter case or spelling get
    // nothing.
    static const std::uint8_t svg[] = {'<', 's', 'v', 'g', '>'};
    if (path == "icons/magnifer.svg") return std::span<const std::uint8_t>(svg);
    return std::nullopt;
  }
};

TEST(AppTest, AssetsAreLookedUpByExactPath) {
  TestApp t;
  EXPECT_FALSE(t.app().asset("icons/magnifer.svg"));
  t.app().set_assets(std::make_shared<TwoAssets>());
  ASSERT_TRUE(t.app().asset("icons/magnifer.svg"));
  EXPECT_EQ(t.app().asset("icons/magnifer.svg")->size(), 5u);
  EXPECT_FALSE(t.app().asset("icons/Magnifer.svg"));
  EXPECT_FALSE(t.app().asset("icons/magnifier.svg"));
}

TEST(AppTest, RunStartsReopenReopensActivateAndQuitReachTheBackend) {
  TestApp t;
  std::vector<std::string> log;
  t.app().on_reopen([&](App& app) {
    // Reopening with no window open takes the branch that would open the main window; the activate
    // inside it accounts for the backend's single activation.
    log.push_back(app.windows().empty() ? "reopen: open main" : "reopen: show");
    app.activate();
  });
  t.app().run([&](App& app) {
    log.push_back("start");
    // The spawned task runs on the first turn of the loop, after the start callback and before
    // reopen is handled.
    app.foreground().spawn([&](App&) { log.push_back("first turn"); }).detach();
  });
  t.app().reopen();
  EXPECT_THAT(log, ElementsAre("start", "first turn", "reopen: open main"));
  EXPECT_EQ(t.platform().activations(), 1);
  EXPECT_FALSE(t.platform().quit_requested());
  t.app().quit();
  EXPECT_TRUE(t.platform().quit_requested());
}

TEST(ClipboardTest, TextAndImageItemsRoundTripAndAFailedWriteKeepsTheOldItem) {
  TestApp t;
  Clipboard& cb = t.app().clipboard();
  EXPECT_FALSE(cb.read());
  ASSERT_TRUE(cb.write(std::string("note text")));
  EXPECT_EQ(clipboard_text(*cb.read()), "note text");
  ClipboardImage png{ClipboardImage::Format::png, {0x89, 'P', 'N', 'G'}};
  ASSERT_TRUE(cb.write(png));
  EXPECT_EQ(std::get<ClipboardImage>(*cb.read()), png);
  // An image item has no text form.
  EXPECT_FALSE(clipboard_text(*cb.read()));
  EXPECT_STREQ(mime_type(png.format), "image/png");
  const auto changes = cb.change_count();
  // The failed write leaves both the stored image and the change count as they were.
  t.clipboard().fail_next_write(Error{ErrorKind::io, 0, "selection refused"});
  ASSERT_FALSE(cb.write(std::string("lost")));
  EXPECT_EQ(std::get<ClipboardImage>(*cb.read()), png);
  EXPECT_EQ(cb.change_count(), changes);
  // A change made outside the app is seen as exactly one more change.
  t.clipboard().set_from_outside(std::string("copied elsewhere"));
  EXPECT_EQ(cb.change_count(), changes + 1);
}

}  // namespace
}  // namespace vorn::ui
