/*
 * Tests the compact note panel. The first group checks pure helpers of the card: link detection,
 * where the headline ends, and how highlight runs are assembled. The CompactPanel fixture builds
 * on AppFixture. It turns off the expanded layout before a 380×720 main window opens, writes notes
 * through the store, and redraws after every change so element lookups see the current frame.
 * Input goes through `t` (clicks, mouse moves, file drags, clock advances). State is read back
 * from vorn(), the element records, or the store itself. A last test saves rendered pictures of
 * several panel states.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/card_text.h"
#include "app/palette.h"
#include "app/testing/app_fixture.h"
#include "base/process_values.h"

namespace vorn::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string write_file(const std::filesystem::path& path, std::string_view bytes) {
  // The temporary stream is destroyed at the end of the full expression, which closes it, so the
  // file is complete before the path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// --- Pure helpers of the card -------------------------------------------------------------

struct LinkCase {
  std::string text;
  std::vector<std::string> urls;  // in text order
};

TEST(DetectLinks, FindsExplicitAddressesAndBareDomainsByTheirRules) {
  const std::vector<LinkCase> cases = {
      {"see example.com/docs, then", {"https://example.com/docs"}},
      {"mail me at bob@example.com", {}},
      {"shout EXAMPLE.COM", {}},
      {"a long ending example.info", {}},
      {"a site ending example.site", {"https://example.site"}},
      {"tiny a-1.io", {"https://a-1.io"}},
      {"only digits 123.com", {}},
      {"http://a.b is nine", {"http://a.b"}},
      {"http://a is eight", {}},
      {"(https://x.yz/a). done", {"https://x.yz/a"}},
      {"https://docs.example.com/x and later b.dev",
       {"https://docs.example.com/x", "https://b.dev"}},
      {"first a.io then https://second.org", {"https://a.io", "https://second.org"}},
      {"httpfoo and http:/broken", {}},
      {"wrapped (name.dev)!", {"https://name.dev"}},
  };
  for (const LinkCase& c : cases) {
    std::vector<std::string> urls;
    for (const DetectedLink& l : detect_links(c.text)) {
      EXPECT_EQ(c.text.substr(l.start, l.end - l.start),
                l.url.starts_with("https://") && !c.text.substr(l.start).starts_with("http")
                    ? l.url.substr(8)
                    : l.url)
          << c.text;
      urls.push_back(l.url);
    }
    EXPECT_EQ(urls, c.urls) << c.text;
  }
}

TEST(DetectLinks, ABareDomainInsideAnExplicitAddressIsFoundOnce) {
  // Offsets are bytes: "go " is 3 and the 21-byte address ends at 24. A single entry shows the
  // bare-domain rule does not fire a second time inside it.
  EXPECT_THAT(detect_links("go https://example.com/a now"),
              ElementsAre(DetectedLink{3, 24, "https://example.com/a"}));
}

// An end is returned only when text follows the break: "Buy milk." alone gives none. A period
// inside "2.5" is not a break. The 126-character sentence exceeds the limit. An empty first line
// gives none.
TEST(HeadlineEnd, EndsAtTheFirstSentenceOrLineWithinItsLimit) {
  const std::string long_sentence = std::string(125, 'a') + ". tail";
  const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
      {"Buy milk. Then bread", 9},
      {"Buy milk.", std::nullopt},
      {"Buy milk.   ", std::nullopt},
      {"2.5 notes", std::nullopt},
      {"Really? Yes", 7},
      {long_sentence, std::nullopt},
      {"First line\nsecond line", 10},
      {"First line\n   ", std::nullopt},
      {"\nsecond", std::nullopt},
      {"Ünïcode first. then", 16},
  };
  for (const auto& [text, end] : cases) EXPECT_EQ(headline_end(text), end) << text;
}

TEST(CardHighlights, AssemblesHeadlineMarkdownAndLinkRunsInStartOrder) {
  // "**b** " gives a bold run at the start, so no headline weight.
  const markdown::PlainText styled = markdown::strip_markdown("**Bold** start. see a.io `c`");
  // Expected runs, in start order: bold at 0, the underline for "a.io", then the code background
  // for "c". There is no headline run, because the bold run starts before the headline's end.
  const auto runs = card_highlights(styled, false);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].style.font_weight, ui::FontWeight{700});
  EXPECT_EQ(runs[1].style.underline, ui::Decoration{1});
  EXPECT_EQ(styled.text.substr(runs[1].start, runs[1].end - runs[1].start), "a.io");
  EXPECT_EQ(runs[2].style.background, palette::code_fill());

  const markdown::PlainText plain = markdown::strip_markdown("Buy milk. Then ~~bread~~ =x=");
  const auto open = card_highlights(plain, false);
  ASSERT_GE(open.size(), 2u);
  // The 600 weight covers "Buy milk." (bytes 0 to 9), ahead of the strikethrough on "bread".
  EXPECT_EQ(open[0].start, 0u);
  EXPECT_EQ(open[0].end, 9u);
  EXPECT_EQ(open[0].style.font_weight, ui::FontWeight{600});
  EXPECT_EQ(open[1].style.strikethrough, ui::Decoration{1});
  // A done note never shows the headline weight.
  for (const auto& run : card_highlights(plain, true))
    EXPECT_NE(run.style.font_weight, ui::FontWeight{600});
  // A link starting inside the would-be headline suppresses it; a link inside
  // a markdown run gets no underline of its own.
  EXPECT_THAT(card_highlights(markdown::strip_markdown("See a.io now. Then"), false),
              ElementsAre(::testing::Field(&ui::TextHighlight::start, 4u)));
  // "a.io" lies inside the italic run, so the only run is the italic one and there is no separate
  // underline.
  const auto in_run = card_highlights(markdown::strip_markdown("x *a.io* y"), false);
  ASSERT_EQ(in_run.size(), 1u);
  EXPECT_EQ(in_run[0].style.italic, true);
}

// --- The compact panel --------------------------------------------------------------------

class CompactPanel : public testing::AppFixture {
 protected:
  void SetUp() override {
    // Every test here starts from the compact layout, because the setting is stored before any
    // window opens.
    store::update_settings([](store::Settings& s) { s.expanded = false; });
  }
  void open_compact() { open_main(false, {380, 720}); }
  // Notes written through one connection, then the view's list reloaded.
  void add_notes(int count, const std::string& section) {
    // One store connection writes all the notes, labelled "<section> note <i>". The view does not
    // see them until reload_view.
    auto s = store();
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(store::add_item(s, section + " note " + std::to_string(i), section).has_value());
  }
  void reload_view() {
    with_vorn([](Vorn& v, ui::Window&, Vorn::Context& cx) {
      // reload refetches the list, notify marks the view dirty, and draw renders a new frame so
      // element records reflect the new notes.
      v.reload(cx);
      cx.notify();
    });
    draw();
  }
  template <class F>
  void change(F f) {
    with_vorn([&](Vorn& v, ui::Window&, Vorn::Context& cx) {
      // Any change to the view's fields goes through here, so the next element query sees a
      // redrawn frame rather than the stale one.
      f(v);
      cx.notify();
    });
    draw();
  }
  bool has(const ui::ElementId& id) { return main_window().has_element(id); }
  // The list's children as "H" (heading), "N×card" runs and "limit".
  std::vector<std::string> list_shape() {
    std::vector<std::string> shape;
    int cards = 0;
    auto flush = [&] {
      if (cards) shape.push_back(std::to_string(cards) + "×card");
      cards = 0;
    };
    for (const ui::ElementRecord& r : main_window().element_records()) {
      if (r.id.name == "item-wrap") {
        ++cards;
      } else if (r.id.name == "heading") {
        flush();
        shape.push_back("H");
      } else if (r.id.name == "list-limit") {
        flush();
        shape.push_back("limit");
      }
    }
    flush();
    return shape;
  }
  std::int64_t only_card() {
    EXPECT_EQ(vorn().list.notes.size(), 1u);
    // Returns 0 when the list is empty, so front() is never called on it.
    return vorn().list.notes.empty() ? 0 : vorn().list.notes.front().id;
  }
  ui::Point centre(const ui::ElementId& id) { return t.centre_of(main, id); }
  void drag_card(std::int64_t id, float dx) {
    // The press, two moves (half way, then the full dx) and the release stay on one row, so only
    // the horizontal swipe changes.
    const ui::Point from = centre({"item", id});
    t.mouse_down(main, from);
    t.mouse_move(main, {from.x + dx / 2, from.y});
    t.mouse_move(main, {from.x + dx, from.y});
    t.mouse_up(main, {from.x + dx, from.y});
  }
  bool done(std::int64_t id) {
    // Reads the store rather than the view, so a done note hidden by the list's filter is still
    // reported. An id that is missing, or a failed query, gives false.
    auto s = store();
    auto rows = store::list_items(s, store::ListQuery{});
    for (const auto& r : rows.value_or(std::vector<store::ItemRow>{}))
      if (r.id == id) return r.done;
    return false;
  }
};

TEST_F(CompactPanel, TheWelcomePageStandsAloneWithoutTheRootHandlers) {
  store::update_settings([](store::Settings& s) { s.welcomed = false; });
  open_main(true, {380, 720});
  // The welcome page replaces the list and composer, and without the root handlers NewNote finds
  // nobody to handle it.
  EXPECT_FALSE(has("list"));
  EXPECT_FALSE(has("composer"));
  EXPECT_FALSE(t.dispatch(main, vorn_app::NewNote{}));
}

TEST_F(CompactPanel, AnEmptyListSaysWhyBySearchText) {
  open_compact();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Capture something worth keeping"},
      {"   ", "Capture something worth keeping"},
      {"zebra", "Nothing matches"},
  };
  for (const auto& [search, expected] : cases) {
    type_into(vorn().search_input, search);
    reload_view();
    EXPECT_EQ(main_window().find_text(expected).size(), 1u) << "search '" << search << "'";
  }
}

TEST_F(CompactPanel, TheListBuildsAtMostTwoHundredCardsAcrossGroups) {
  // Turning the clipped-only filter off lets every section into the list.
  store::update_settings([](store::Settings& s) { s.compact_clipped_only = false; });
  open_compact();
  add_notes(250, "clipped");
  reload_view();
  // 250 notes in one section fill the budget of 200 cards. No heading appears for a single group,
  // and the limit line reports both counts.
  EXPECT_THAT(list_shape(), ElementsAre("200×card", "limit"));
  EXPECT_EQ(main_window()
                .find_text("Showing 200 of 250 — search to narrow, or switch to notes view")
                .size(),
            1u);
}

TEST_F(CompactPanel, LaterGroupsShareWhatIsLeftOfTheBudget) {
  store::update_settings([](store::Settings& s) { s.compact_clipped_only = false; });
  open_compact();
  add_notes(150, "work");
  add_notes(100, "straße");
  add_notes(20, "misc");
  reload_view();
  // Worked budget: "work" fits with 150, "straße" gets the 200 − 150 = 50 left of its 100, and
  // "misc" gets none, so even its heading is absent. The message counts all 270 notes.
  EXPECT_THAT(list_shape(), ElementsAre("H", "150×card", "H", "50×card", "limit"));
  EXPECT_EQ(main_window().find_text("WORK").size(), 1u);
  // Headings are upper-cased with the full case mapping, in which ß becomes "SS".
  EXPECT_EQ(main_window().find_text("STRASSE").size(), 1u);
  EXPECT_THAT(main_window().find_text("MISC"), IsEmpty());
  EXPECT_EQ(main_window()
                .find_text("Showing 200 of 270 — search to narrow, or switch to notes view")
                .size(),
            1u);
}

TEST_F(CompactPanel, ExactlyTwoHundredNotesNeedNoLimitLine) {
  open_compact();
  add_notes(200, "clipped");
  reload_view();
  // Reaching the budget exactly adds no limit line; only a surplus does.
  EXPECT_THAT(list_shape(), ElementsAre("200×card"));
}

TEST_F(CompactPanel, PendingFilesHideThePlusButtonAndKeepTheMenuFlag) {
  open_compact();
  EXPECT_TRUE(has("plus-button"));
  change([](Vorn& v) {
    // The menu flag stays set while files are pending, so clearing them brings back both the
    // button and the open menu.
    v.plus_menu_open = true;
    v.pending_attachments = {"/tmp/a.png", "/tmp/notes.pdf"};
  });
  EXPECT_FALSE(has("plus-button"));
  EXPECT_TRUE(has(ui::ElementId("pending-x", 0)));
  EXPECT_TRUE(has(ui::ElementId("pending-x", 1)));
  change([](Vorn& v) { v.pending_attachments.clear(); });
  EXPECT_TRUE(has("plus-button"));
  EXPECT_TRUE(has("plus-menu"));
}

TEST_F(CompactPanel, ThePlusMenuOpensOnItsButtonAndClosesOnAPressOutside) {
  open_compact();
  t.click(main, "plus-button");
  EXPECT_TRUE(vorn().plus_menu_open);
  EXPECT_TRUE(has("plus-attach"));
  // A press on a point outside the menu closes it.
  t.click_at(main, {200, 10});
  EXPECT_FALSE(vorn().plus_menu_open);
  t.click(main, "plus-button");
  // Pressing on a menu row also closes the menu at mouse-down, before any release. The release
  // then lands over the composer.
  t.mouse_down(main, centre("plus-attach"));
  EXPECT_FALSE(vorn().plus_menu_open);
  t.mouse_up(main, centre("composer"));
}

TEST_F(CompactPanel, TheDragAreaMovesTheWindowOnceAndDoubleClicksRunTheTitleBarAction) {
  open_compact();
  const ui::Point at = centre("compact-header-drag");
  // A press arms the drag area. A release with no movement disarms it and asks for no window move.
  t.mouse_down(main, at);
  EXPECT_TRUE(vorn().window_drag_armed);
  t.mouse_up(main, at);
  EXPECT_FALSE(vorn().window_drag_armed);
  EXPECT_EQ(main_record().move_requests, 0);

  // Each clock advance keeps consecutive presses from being counted as one double-click.
  t.advance(std::chrono::seconds(1));
  t.mouse_down(main, at);
  t.mouse_move(main, {at.x + 4, at.y});
  t.mouse_move(main, {at.x + 8, at.y});
  t.mouse_up(main, {at.x + 8, at.y});
  // Moving while armed asks for exactly one window move, whatever the number of moves.
  EXPECT_EQ(main_record().move_requests, 1);

  t.advance(std::chrono::seconds(1));
  const ui::Point strip = centre("compact-drag");
  t.click_at(main, strip);
  t.click_at(main, strip);
  // Two quick clicks on the strip give a single title-bar double-click call, not one per click.
  EXPECT_EQ(std::ranges::count(main_record().calls, std::string("titlebar_double_click")), 1);
  // A press elsewhere disarms an area armed by a press whose release was lost.
  change([](Vorn& v) { v.window_drag_armed = true; });
  t.click(main, "composer");
  EXPECT_FALSE(vorn().window_drag_armed);
}

TEST_F(CompactPanel, TheLogoFollowsTheTheme) {
  open_compact();
  auto logo = [&] {
    for (const ui::Primitive& p : main_window().scene().primitives())
      if (const auto* image = std::get_if<ui::PaintImage>(&p)) return image->source.path;
    return std::string();
  };
  EXPECT_EQ(logo(), "icon/logo-dark.png");
  set_light_theme(true);
  // An empty change only forces a redraw, so the logo is read again under the new theme.
  change([](Vorn&) {});
  EXPECT_EQ(logo(), "icon/logo.png");
}

TEST_F(CompactPanel, TheSearchBarGrowsAlongItsCurveFromTheAreaEnd) {
  open_compact();
  EXPECT_TRUE(has("search-button"));
  change([](Vorn& v) {
    v.search_open = true;
    // Bumping search_counter starts the bar's opening animation, which is why reopening below
    // replays it.
    ++v.search_counter;
  });
  // The bar's width against the area's; never below its own padding box
  // (24 px), as any box.
  auto check_width = [&](float progress, const std::string& when) {
    const ui::Bounds area = t.element(main, "search-area").bounds;
    const ui::Bounds bar = t.element(main, "search-bar").bounds;
    EXPECT_FLOAT_EQ(bar.right(), area.right()) << when;
    // A back-out easing over 380 ms, mapped into 0.14 to 0.96 of the area and clamped at 1. At
    // progress 0, u = −1 gives e = 0 and a fraction of 0.14. At 0.1, e ≈ 0.409 gives ≈ 0.475. At
    // 0.5, e ≈ 1.088 overshoots and clamps to 1.
    const float u = progress - 1;
    const float e = 1 + 2.70158f * u * u * u + 1.70158f * u * u;
    const float fraction = std::clamp(e * 0.82f + 0.14f, 0.14f, 1.0f);
    EXPECT_NEAR(bar.size.width, std::max(24.0f, fraction * area.size.width), 0.05f) << when;
  };
  check_width(0, "at the start");
  float elapsed = 0;
  for (float at : {38.0f, 114.0f, 190.0f, 304.0f, 380.0f}) {
    // The steps are in milliseconds, so the time since the previous step is converted to
    // microseconds. Progress runs 0.1, 0.3, 0.5, 0.8 and 1.0.
    t.advance(std::chrono::microseconds(static_cast<long>((at - elapsed) * 1000)));
    elapsed = at;
    draw();
    check_width(at / 380, std::to_string(at) + " ms");
  }
  // Reopening replays from the start.
  change([](Vorn& v) { ++v.search_counter; });
  check_width(0, "reopened");
}

// --- The composer -------------------------------------------------------------------------

TEST_F(CompactPanel, TheComposerShowsFocusAndAFileDragOverIt) {
  open_compact();
  EXPECT_EQ(t.element(main, "composer").style.border_colour, palette::accent());
  // The wash shown under a file drag over the composer.
  const ui::Hsla wash = ui::hsla(0.608f, 0.915f, 0.584f, 0.251f);
  ASSERT_TRUE(t.drag_paths_over(main, centre("composer")));
  EXPECT_EQ(t.element(main, "composer").style.background, wash);
  ASSERT_TRUE(t.drag_leave(main));
  EXPECT_EQ(t.element(main, "composer").style.background, palette::raised_fill());
  // A drag the platform cannot place shows nothing.
  ASSERT_TRUE(t.drag_paths_over(main, std::nullopt));
  EXPECT_EQ(t.element(main, "composer").style.background, palette::raised_fill());

  // Losing window focus takes the accent border off the composer.
  main_window().blur();
  draw();
  EXPECT_EQ(t.element(main, "composer").style.border_colour, ui::transparent());
}

TEST_F(CompactPanel, APendingBadgePressLeavesTheFocusWhereItWas) {
  open_compact();
  // The capture input holds the focus when the panel opens, and a badge press must not take it
  // away.
  const auto focus = vorn().capture_input;
  change([](Vorn& v) { v.pending_attachments = {"/tmp/a.txt", "/tmp/b.txt"}; });
  t.click(main, ui::ElementId("pending-x", 1));
  EXPECT_EQ(main_window().focused(), input(focus).focus_handle.id());
}

// --- Cards --------------------------------------------------------------------------------

TEST_F(CompactPanel, ASwipeOfSixtyPixelsSwallowsTheClickAndEightyTogglesDone) {
  // show_completed keeps a done card in the list so it can be swiped back.
  open_compact();
  const std::int64_t id = add_note("swipe me");
  change([](Vorn& v) { v.list.show_completed = true; });
  reload_view();
  // 60 px passes the click-swallowing distance but not the toggle mark. 80 px passes both, and a
  // second 80 px swipe toggles the note back.
  drag_card(id, -60);
  EXPECT_FALSE(done(id));
  EXPECT_FALSE(vorn().swipe_moved) << "the click after the drag was swallowed";
  // A finished swipe leaves no offset and no tracking for the next press.
  EXPECT_EQ(vorn().swipe_offset, 0);
  EXPECT_FALSE(vorn().swipe_tracking);

  t.advance(std::chrono::seconds(1));
  drag_card(id, -80);
  EXPECT_TRUE(done(id));
  t.advance(std::chrono::seconds(1));
  drag_card(id, -80);
  EXPECT_FALSE(done(id));
}

TEST_F(CompactPanel, ARightwardsDragShowsNoOffsetButCountsAsAMove) {
  open_compact();
  const std::int64_t id = add_note("drag right");
  reload_view();
  const ui::Bounds before = t.element(main, {"item", id}).bounds;
  const ui::Point from = centre({"item", id});
  t.mouse_down(main, from);
  t.mouse_move(main, {from.x + 6, from.y});
  // The offset records +6, but the card's bounds stay where they were: only leftward offsets move
  // the card.
  EXPECT_EQ(vorn().swipe_offset, 6);
  EXPECT_EQ(t.element(main, {"item", id}).bounds, before);
  t.mouse_up(main, {from.x + 6, from.y});
  EXPECT_FALSE(vorn().swipe_moved) << "the click was swallowed";
  // A 6 px move already swallows the click, so the note is not copied.
  EXPECT_FALSE(vorn().copied_note);
}

TEST_F(CompactPanel, TheSwipeLabelTurnsGreenPastTheToggleMark) {
  open_compact();
  const std::int64_t id = add_note("label");
  change([](Vorn& v) { v.list.show_completed = true; });
  reload_view();
  const ui::Point from = centre({"item", id});
  t.mouse_down(main, from);
  t.mouse_move(main, {from.x - 2, from.y});
  // 2 px is not enough to show the label. By 50 px it shows in tertiary text, and by 75 px it has
  // passed the toggle mark and turns green along with a faded green card.
  EXPECT_FALSE(has({"swipe-label", id}));
  t.mouse_move(main, {from.x - 50, from.y});
  EXPECT_EQ(t.element(main, {"swipe-label", id}).text_style.colour, palette::tertiary_text());
  EXPECT_EQ(main_window().find_text("Mark as done").size(), 1u);
  t.mouse_move(main, {from.x - 75, from.y});
  EXPECT_EQ(t.element(main, {"swipe-label", id}).text_style.colour, palette::success_green());
  EXPECT_EQ(t.element(main, {"item", id}).style.background,
            ui::fade(palette::success_green(), 0.18f));
  t.mouse_move(main, {from.x - 130, from.y});
  // A 130 px move is clamped to an offset of −120.
  EXPECT_EQ(vorn().swipe_offset, -120);
  t.mouse_up(main, {from.x - 130, from.y});
  EXPECT_TRUE(done(id));
  // The note is now done, so the next swipe's label offers to undo it.
  t.mouse_down(main, centre({"item", id}));
  t.mouse_move(main, {from.x - 40, from.y});
  EXPECT_EQ(main_window().find_text("Mark as not done").size(), 1u);
  t.mouse_up(main, {from.x - 40, from.y});
}

TEST_F(CompactPanel, ClicksToggleTheSelectionWhileOneExistsOrWithCtrl) {
  open_compact();
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  const std::int64_t c = add_note("c");
  reload_view();
  // A cmd-click starts a selection. While one exists, plain clicks toggle cards in and out of it.
  t.click(main, {"item", a}, ui::MouseButton::left, ui::Modifiers{.cmd = true});
  EXPECT_THAT(vorn().list.selection, ElementsAre(a));
  t.advance(std::chrono::seconds(1));
  t.click(main, {"item", b});
  EXPECT_THAT(vorn().list.selection, ElementsAre(a, b));
  t.advance(std::chrono::seconds(1));
  t.click(main, {"item", c});
  t.advance(std::chrono::seconds(1));
  // The select box toggles too: removing b leaves {a, c}, and adding it back appends it, giving
  // {a, c, b}.
  t.click(main, {"select", b});
  EXPECT_THAT(vorn().list.selection, ElementsAre(a, c));
  t.advance(std::chrono::seconds(1));
  t.click(main, {"select", b});
  EXPECT_THAT(vorn().list.selection, ElementsAre(a, c, b));
  // "×" trashes its own note only, selected or not.
  t.advance(std::chrono::seconds(1));
  t.click(main, {"delete", a});
  EXPECT_FALSE(has({"item", a}));
  EXPECT_TRUE(has({"item", b}));
  EXPECT_TRUE(has({"item", c}));
  EXPECT_FALSE(vorn().copied_note);

  // With only b selected, a cmd-click on b empties the selection.
  change([&](Vorn& v) { v.list.selection = {b}; });
  t.click(main, {"item", b}, ui::MouseButton::left, ui::Modifiers{.cmd = true});
  EXPECT_THAT(vorn().list.selection, IsEmpty());
}

TEST_F(CompactPanel, TheSelectBoxShowsOnHoverOnlyWhileNothingIsSelected) {
  open_compact();
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  reload_view();
  // The select box is invisible until its card is hovered.
  EXPECT_EQ(t.element(main, {"select", a}).style.opacity, 0);
  t.hover(main, {"item", a});
  EXPECT_EQ(t.element(main, {"select", a}).style.opacity, 1);
  change([&](Vorn& v) { v.list.selection = {b}; });
  // Selection marks both b's box and b's card with the accent border.
  EXPECT_EQ(t.element(main, {"select", b}).style.border_colour, palette::accent());
  EXPECT_EQ(t.element(main, {"item", b}).style.border_colour, palette::accent());
  EXPECT_EQ(t.element(main, {"select", a}).style.opacity, 1);
}

TEST_F(CompactPanel, TheLinkButtonOpensTheFirstLinkWithoutCopying) {
  open_compact();
  const std::int64_t id = add_note("read b.dev then https://a.org/x");
  const std::int64_t plain = add_note("no links here");
  reload_view();
  EXPECT_FALSE(has({"link", plain}));
  t.click(main, {"link", id});
  EXPECT_THAT(d.fake.workspace.opened_urls, ElementsAre("https://b.dev"));
  EXPECT_FALSE(vorn().copied_note);
}

TEST_F(CompactPanel, TheInlineEditRowTakesTheCardsPlace) {
  open_compact();
  const std::int64_t id = add_note("edit me");
  reload_view();
  change([&](Vorn& v) {
    v.inline_edit =
        InlineEdit{id, t.app().make<input::TextInput>([](input::TextInput::Context& cx) {
                     return new_edit_note_input(cx, "edit me", false);
                   })};
  });
  // While editing, the card's place is taken by an "item-edit" row with the same id.
  EXPECT_TRUE(has({"item-edit", id}));
  EXPECT_FALSE(has({"item", id}));
}

// --- With the note operations -------------------------------------------------------------

TEST_F(CompactPanel, APressOutsideTheOpenSearchClosesItAndReloads) {
  open_compact();
  const std::int64_t milk = add_note("milk");
  add_note("bread");
  t.click(main, "search-button");
  EXPECT_TRUE(vorn().search_open);
  type_into(vorn().search_input, "milk");
  t.run_until_parked();
  EXPECT_EQ(vorn().list.notes.size(), 1u);
  // The press itself closes the search, clears its text and reloads, so both notes are back before
  // the release.
  t.mouse_down(main, centre({"item", milk}));
  EXPECT_FALSE(vorn().search_open);
  EXPECT_EQ(input(vorn().search_input).content.str(), "");
  EXPECT_EQ(vorn().list.notes.size(), 2u);
  t.mouse_up(main, centre("composer"));
  // The release over the composer is on a different element from the press, so no copy happens.
  EXPECT_FALSE(vorn().copied_note) << "the press and the release were on different elements";
  EXPECT_TRUE(has("search-button"));
}

TEST_F(CompactPanel, AShortDragStillCopiesAndALongOneDoesNot) {
  open_compact();
  const std::int64_t id = add_note("copy me");
  reload_view();
  // A 60 px swipe is a move and copies nothing. A 3 px drag still counts as a click and copies.
  drag_card(id, -60);
  EXPECT_FALSE(vorn().copied_note);
  t.advance(std::chrono::seconds(1));
  drag_card(id, -3);
  EXPECT_EQ(vorn().copied_note, id);
  EXPECT_TRUE(has({"copied", id}));
  // The copied mark takes the place of the card's delete button.
  EXPECT_FALSE(has({"delete", id}));
}

TEST_F(CompactPanel, DroppedFilesBecomePendingAndTheirBadgeRemovesExactlyOne) {
  open_compact();
  const auto home = std::filesystem::path(env_get("HOME").value_or("/tmp"));
  const std::string a = write_file(home / "a.txt", "a");
  const std::string b = write_file(home / "b.txt", "b");
  const std::string c = write_file(home / "c.txt", "c");
  // Files are written under HOME and dropped on the composer. They become pending in drop order.
  EXPECT_TRUE(t.drop_paths(main, {a, b, c}, centre("composer")));
  EXPECT_THAT(vorn().pending_attachments, ElementsAre(a, b, c));
  const auto focus = input(vorn().capture_input).focus_handle.id();
  // The badge at index 1 removes b alone and leaves the focus where it was.
  t.click(main, ui::ElementId("pending-x", 1));
  EXPECT_THAT(vorn().pending_attachments, ElementsAre(a, c));
  EXPECT_EQ(main_window().focused(), focus);
  EXPECT_FALSE(has("plus-button"));
}

TEST_F(CompactPanel, AttachFileClosesThePlusMenuAndAsksForFiles) {
  open_compact();
  t.click(main, "plus-button");
  const ui::Point row = centre("plus-attach");
  // A press and a release on the attach row close the menu and ask the file panel for exactly one
  // open dialog.
  t.mouse_down(main, row);
  t.mouse_up(main, row);
  EXPECT_FALSE(vorn().plus_menu_open);
  EXPECT_EQ(d.fake.file_panels.open_requests.size(), 1u);
}

// --- Pictures -----------------------------------------------------------------------------

TEST_F(CompactPanel, Pictures) {
  use_picture_fonts();
  open_compact();
  draw();
  // Each save_pictures call records the window as drawn at that moment.
  save_pictures("compact-empty");

  add_note("Buy milk. Then bread and **butter** from the market on the corner");
  add_note("Read https://example.org/guide before the `review` meeting tomorrow");
  const std::int64_t done_id = add_note("Call the plumber about the ==kitchen sink==");
  {
    // The block ends the connection's lifetime once set_done returns.
    auto s = store();
    ASSERT_TRUE(store::set_done(s, done_id, true).has_value());
  }
  add_note(
      "A longer capture that runs over several lines so that the card clamps it at three "
      "lines and shows an ellipsis where the rest of the text would have gone on");
  // Shows the done note so the picture includes a completed card.
  change([](Vorn& v) { v.list.show_completed = true; });
  reload_view();
  save_pictures("compact-notes");

  const auto home = std::filesystem::path(env_get("HOME").value_or("/tmp"));
  change([&](Vorn& v) {
    v.pending_attachments = {write_file(home / "quarterly-report.pdf", "pdf"),
                             write_file(home / "notes.txt", "text")};
  });
  save_pictures("compact-pending");
  change([](Vorn& v) { v.pending_attachments.clear(); });

  change([](Vorn& v) {
    v.search_open = true;
    ++v.search_counter;
  });
  // 500 ms is past the 380 ms opening that the width test steps through, so the bar is drawn fully
  // open.
  t.advance(std::chrono::milliseconds(500));
  draw();
  save_pictures("compact-search");
  change([](Vorn& v) { v.search_open = false; });

  t.click(main, "plus-button");
  save_pictures("compact-plus-menu");

  change([](Vorn& v) { v.plus_menu_open = false; });
  const std::int64_t first = vorn().list.notes.front().id;
  const ui::Point from = centre({"item", first});
  // The swipe is left mid-gesture with no release. A selection and a file drag over the composer
  // are added on top, so one picture holds all three states.
  t.mouse_down(main, from);
  t.mouse_move(main, {from.x - 80, from.y});
  const std::int64_t last = vorn().list.notes.back().id;
  change([&](Vorn& v) { v.list.selection = {last}; });
  ASSERT_TRUE(t.drag_paths_over(main, centre("composer")));
  save_pictures("compact-swipe-drag");
}

}  // namespace
}  // namespace vorn::app
