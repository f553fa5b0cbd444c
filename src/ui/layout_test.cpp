/*
 * Tests layout through the element API and through LayoutEngine directly. In the element tests,
 * `open` builds a frame's tree from a lambda, `at` reads an element's laid-out box by id, and
 * `redraw` lays the frame out again; the window is 800 by 600, as the first test's root shows. The
 * later tests check what reaches the scene: measured custom elements, text shaped at more than one
 * width, text kept across frames, and highlight runs.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/testing/scratch_view.h"

namespace vorn::ui {
namespace {

using LayoutTest = ElementTest;

// Inner width 800 − 2 × 10 = 780. The two gaps take 10 and a and c take 150, so b grows to 620,
// starting at 10 + 100 + 5 = 115. c then starts at 115 + 620 + 5 = 740. Each child without a
// height stretches to 600 − 20 = 580.
TEST_F(LayoutTest, RowWithFixedGrowingAndPaddedChildren) {
  open([](Window&, auto&) -> AnyElement {
    return div().id("root").size_full().flex_row().p(10).gap(5).children(
        div().id("a").w(100), div().id("b").grow(), div().id("c").w(50).h(20));
  });
  EXPECT_EQ(at("root"), box(0, 0, 800, 600));
  EXPECT_EQ(at("a"), box(10, 10, 100, 580));  // stretched across the row
  EXPECT_EQ(at("b"), box(115, 10, 620, 580));
  EXPECT_EQ(at("c"), box(740, 10, 50, 20));  // a set height is kept
}

// 600 − 20 − 64 = 516 for the list. min_h(0) keeps the list's 2000-tall child from becoming its
// automatic minimum, which would otherwise hold it at its content's height.
TEST_F(LayoutTest, ColumnWhoseMiddleGrowsFromABasisOfZero) {
  // The compact panel: drag strip, growing list, composer with a minimum height.
  open([](Window&, auto&) -> AnyElement {
    return div().size_full().flex_col().children(
        div().id("strip").h(20).w_full().flex_none(),
        div().id("list").flex_1().min_h(0).flex_col().child(div().id("tall").h(2000)),
        div().id("composer").min_h(64).pt(6));
  });
  EXPECT_EQ(at("strip"), box(0, 0, 800, 20));
  EXPECT_EQ(at("list"), box(0, 20, 800, 516));
  EXPECT_EQ(at("composer"), box(0, 536, 800, 64));
}

// items_start keeps each width its own rather than stretched: 50% of 800 is 400, 800 is capped at
// 720, 40 is raised to 110, and a quarter of 800 is 200.
TEST_F(LayoutTest, PercentagesMinimaAndMaxima) {
  open([](Window&, auto&) -> AnyElement {
    return div().size_full().flex_col().items_start().children(
        div().id("half").w(percent(50)).h(10), div().id("capped").w_full().max_w(720).h(10),
        div().id("floor").w(40).min_w(110).h(10), div().id("fraction").w(fraction(0.25f)).h(10));
  });
  EXPECT_EQ(at("half").size, (Size{400, 10}));
  EXPECT_EQ(at("capped").size, (Size{720, 10}));
  EXPECT_EQ(at("floor").size, (Size{110, 10}));
  EXPECT_EQ(at("fraction").size, (Size{200, 10}));
}

// The 200 shortfall is split by shrink × basis, equal here, so a and b each lose 100. flex_none
// keeps fixed at 100, and it starts at 100 + 100 = 200.
TEST_F(LayoutTest, ShrinkingSharesTheShortfallByBasis) {
  open([](Window&, auto&) -> AnyElement {
    return div().w(300).h(10).children(div().id("a").w(200), div().id("b").w(200),
                                       div().id("fixed").w(100).flex_none());
  });
  // 500 wanted, 300 offered; only a and b shrink, by equal shares.
  EXPECT_EQ(at("a").size.width, 100);
  EXPECT_EQ(at("b").size.width, 100);
  EXPECT_EQ(at("fixed"), box(200, 0, 100, 10));
}

// An even split would give each 133.3, above a's maximum. a is frozen at 50, and the remaining 350
// is split between b and c, 175 each, so c starts at 50 + 175 = 225.
TEST_F(LayoutTest, GrowthStopsAtMaximumAndTheRestGoesToOthers) {
  open([](Window&, auto&) -> AnyElement {
    return div().w(400).h(10).children(div().id("a").grow().max_w(50), div().id("b").grow(),
                                       div().id("c").grow());
  });
  EXPECT_EQ(at("a").size.width, 50);
  EXPECT_EQ(at("b").size.width, 175);
  EXPECT_EQ(at("c"), box(225, 0, 175, 10));
}

// Column k of row r sits at 8 + 36k, 8 + 36r. sh7 is row 2, column 1, so it lands at (44, 80).
// Three rows give the menu 3 × 32 + 2 × 4 + 2 × 8 = 120 in height. items_start keeps the menu from
// stretching to the window's height.
TEST_F(LayoutTest, WrappingMenuPutsThreeButtonsInEachRow) {
  // The drawing board's shape menu: 3 × 32 + 2 × 4 = 104 = 120 − 2 × 8.
  open([](Window&, auto&) -> AnyElement {
    std::vector<AnyElement> buttons;
    for (int i = 0; i < 8; ++i) buttons.push_back(div().id(ElementId("sh", i)).size(32));
    return div().items_start().child(
        div().id("menu").w(120).flex_row().flex_wrap().p(8).gap(4).children(std::move(buttons)));
  });
  EXPECT_EQ(at(ElementId("sh", 0)), box(8, 8, 32, 32));
  EXPECT_EQ(at(ElementId("sh", 2)), box(80, 8, 32, 32));
  EXPECT_EQ(at(ElementId("sh", 3)), box(8, 44, 32, 32));
  EXPECT_EQ(at(ElementId("sh", 7)), box(44, 80, 32, 32));
  EXPECT_EQ(at("menu").size, (Size{120, 120}));
}

// dot is centred in 26: (26 − 10) / 2 = 8. buttons sit at 200 − 8 − 38 = 154, y 4. mid starts at
// 26, so label is at (200 − 20) / 2 = 90 and 26 + 10 = 36. right starts at 56, and justify_end
// puts r at 200 − 30 = 170.
TEST_F(LayoutTest, JustificationAndCentredItems) {
  open([](Window&, auto&) -> AnyElement {
    return div().flex_col().w(200).children(
        div().id("ends").h(26).padding_x(8).items_center().justify_between().children(
            div().id("dot").size(10), div().id("buttons").w(38).h(18)),
        div().id("mid").h(30).center().child(div().id("label").w(20).h(10)),
        div().id("right").h(10).justify_end().child(div().id("r").w(30)));
  });
  EXPECT_EQ(at("dot"), box(8, 8, 10, 10));
  EXPECT_EQ(at("buttons"), box(154, 4, 38, 18));
  EXPECT_EQ(at("label"), box(90, 36, 20, 10));
  EXPECT_EQ(at("r"), box(170, 56, 30, 10));
}

// area's padding box lies inside its 2 px border, 396 by 296 from (2, 2); padding does not move
// absolute children. holder starts at x 400 and holder2 at 600, after their siblings. bottom 100%
// puts menu's bottom edge on the holder's top, mb(-10) lowers it to 10, and the top is then 10 −
// 50 = −40. menu2 has no height, so it takes its content's 30 + 30 + 2 × 4 = 68, and its top is 10
// − 68 = −58.
TEST_F(LayoutTest, AbsoluteChildrenAgainstThePaddingBox) {
  open([](Window&, auto&) -> AnyElement {
    return div().size_full().children(
        div().id("area").relative().w(400).h(300).border(2).p(20).children(
            div().id("toolbar").absolute().left(0).right(0).bottom(18).h(40),
            div().id("corner").absolute().top(10).right(12).w(50).h(20),
            div().id("cover").absolute().inset(0)),
        div().id("holder").relative().w(200).h(60).child(
            // The "+" menu: its bottom edge on the holder's top, overlapping by 10.
            div().id("menu").absolute().bottom(percent(100)).mb(-10).left(16).w(180).h(50)),
        // The same hung from its bottom with no height: its content's.
        div().id("holder2").relative().w(200).h(60).child(div()
                                                              .id("menu2")
                                                              .absolute()
                                                              .bottom(percent(100))
                                                              .mb(-10)
                                                              .left(16)
                                                              .w(180)
                                                              .p(4)
                                                              .flex_col()
                                                              .children(div().h(30), div().h(30))));
  });
  EXPECT_EQ(at("toolbar"), box(2, 300 - 2 - 18 - 40, 396, 40));
  EXPECT_EQ(at("corner"), box(400 - 2 - 12 - 50, 12, 50, 20));
  EXPECT_EQ(at("cover"), box(2, 2, 396, 296));
  EXPECT_EQ(at("menu"), box(416, -40, 180, 50));
  EXPECT_EQ(at("menu2"), box(616, -58, 180, 68));
}

// The divider starts at 200 − 3 = 197 and ends at 204. Its −3 right margin starts right at 204 − 3
// = 201.
TEST_F(LayoutTest, NegativeMarginsOverlapTheNeighbours) {
  // A column divider 7 wide that takes 1 px of the row.
  open([](Window&, auto&) -> AnyElement {
    return div().h(100).children(div().id("left").w(200), div().id("divider").w(7).ml(-3).mr(-3),
                                 div().id("right").w(300));
  });
  EXPECT_EQ(at("divider"), box(197, 0, 7, 100));
  EXPECT_EQ(at("right").origin.x, 201);
}

// The offset moves only card's box. next is placed from card's unshifted position, so it stays at
// y 50.
TEST_F(LayoutTest, RelativeOffsetMovesWithoutChangingTheLayout) {
  open([](Window&, auto&) -> AnyElement {
    return div().flex_col().w(300).children(div().id("card").relative().left(-40).h(50),
                                            div().id("next").h(10));
  });
  EXPECT_EQ(at("card"), box(-40, 0, 300, 50));
  EXPECT_EQ(at("next"), box(0, 50, 300, 10));
}

// "Hello world" is 11 characters × 5 = 55 wide on one 12.5 row. At width 30, "world" moves to a
// second row, giving 25. Three rows of 18 give 54, one character wide. Ellipsis and a clamp of 1
// each keep one row.
TEST_F(LayoutTest, TextLeavesMeasureThroughTheShaper) {
  // Fixed advance: half the font size per character; rows 1.25 × the size.
  open([](Window&, auto&) -> AnyElement {
    return div().flex_col().items_start().text_size(10).children(
        div().id("plain").child("Hello world"), div().id("wrapped").w(30).child("Hello world"),
        div().id("rows").line_height(18).child("a\nb\nc"),
        div().id("cut").w(30).text_ellipsis().child("Hello world"),
        div().id("clamped").w(30).line_clamp(1).child("Hello world again"));
  });
  EXPECT_EQ(at("plain").size, (Size{55, 12.5f}));
  EXPECT_EQ(at("wrapped").size, (Size{30, 25}));
  EXPECT_EQ(at("rows").size, (Size{5, 54}));
  EXPECT_EQ(at("cut").size, (Size{30, 12.5f}));
  EXPECT_EQ(at("clamped").size, (Size{30, 12.5f}));
  auto texts = t.window(win).find_text("Hello world");
  // Three leaves carry exactly this string; the clamped one has more words.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->bounds, box(0, 0, 55, 12.5f));
}

// The longest word, 10 × 8 = 80, is a's automatic minimum, so a overflows the 40 offered. z's zero
// minimum lets it shrink to the container.
TEST_F(LayoutTest, ATextItemShrinksToItsLongestWordUnlessItsMinimumIsZero) {
  open([](Window&, auto&) -> AnyElement {
    return div().flex_col().w(40).children(
        div().id("auto").child(div().id("a").child("abcdefghij klm")),
        div().id("zero").child(div().id("z").min_w(0).child("abcdefghij klm")));
  });
  // 16 px text: 8 px a character; the container offers 40.
  EXPECT_EQ(at("a").size.width, 80);  // "abcdefghij" does not break
  EXPECT_EQ(at("z").size.width, 40);
}

// Each property is set on a different ancestor of the text, and the leaf must end up with all of
// them merged.
TEST_F(LayoutTest, InheritedTextStyleReachesTheLeaves) {
  open([](Window&, auto&) -> AnyElement {
    return div().font_family("Geist").text_size(12.5f).text_colour(white()).child(
        div().id("inner").font_weight(600).italic().child("x"));
  });
  const ElementRecord& inner = t.element(win, "inner");
  EXPECT_EQ(inner.text_style.font_family, "Geist");
  EXPECT_EQ(inner.text_style.font_size, 12.5f);
  EXPECT_EQ(inner.text_style.font_weight.value, 600);
  EXPECT_TRUE(inner.text_style.italic);
  EXPECT_EQ(t.window(win).find_text("x").at(0)->text_style.colour, white());
}

// The menu is 190 by 42 + 2 × 4 = 50. At (780, 590) it would overflow, so it is pushed to 800 − 8
// − 190 = 602, 600 − 8 − 50 = 542. A negative anchor is pulled in to the 8 px margin. (100, 120)
// fits, so it is kept as given.
TEST_F(LayoutTest, AnchoredOverlayIsPushedBackInsideTheWindow) {
  Point anchor{780, 590};
  open([&](Window&, auto&) -> AnyElement {
    return div().size_full().children(
        div().id("content").size_full(),
        anchored().position(anchor).window_margin(8).child(
            div().id("menu").w(190).flex_col().p(4).child(div().h(42))));
  });
  EXPECT_EQ(at("menu"), box(800 - 8 - 190, 600 - 8 - 50, 190, 50));
  anchor = Point{-20, 3};
  redraw();
  EXPECT_EQ(at("menu"), box(8, 8, 190, 50));
  anchor = Point{100, 120};
  redraw();
  EXPECT_EQ(at("menu"), box(100, 120, 190, 50));
}

// The full-width leaf resolves against the column's 250, so measure receives known width 250 and
// returns 1000 / 250 = 4 in height. The fit_content root takes that height. `asked` records every
// call, so the check shows the 300 fallback was never reached.
TEST_F(LayoutTest, EngineLaysOutMeasuredLeavesWithTheKnownWidth) {
  LayoutEngine engine;
  std::vector<std::string> asked;
  MeasureFn measure = [&](std::optional<float> w, std::optional<float>, AvailableSpace aw,
                          AvailableSpace) {
    asked.push_back(w ? "known" : aw.is_definite() ? "definite" : "content");
    float width = w.value_or(aw.is_definite() ? aw.value : 300);
    return Size{width, 1000 / width};
  };
  Style leaf;
  leaf.width = full();
  LayoutId l = engine.add_measured(leaf, measure);
  Style root;
  root.direction = FlexDirection::column;
  root.width = px(250);
  LayoutId r = engine.add_node(root, std::vector<LayoutId>{l});
  engine.compute(r, Size{800, 600}, Point{}, LayoutEngine::AutoSize::fit_content,
                 LayoutEngine::AutoSize::fit_content);
  EXPECT_EQ(engine.bounds(l), box(0, 0, 250, 4));
  EXPECT_EQ(engine.bounds(r), box(0, 0, 250, 4));
  EXPECT_THAT(asked, ::testing::Each(::testing::StrEq("known")));
}

}  // namespace
}  // namespace vorn::ui

namespace vorn::ui {
namespace {

// A text-field-like element: full width, measured height; remembers its phases.
class Field final : public Element {
 public:
  Field(std::vector<std::string>* log, float per_px) : log_(log), per_px_(per_px) {}
  // The line height is read once here and captured by value, so measure uses the window's line
  // height at request time. Height is whole rows: line × ceil(per / width).
  LayoutId request_layout(Window& window, App&) override {
    Style style;
    style.width = full();
    float line = window.line_height();
    return window.request_measured_layout(
        style, [log = log_, per = per_px_, line](std::optional<float> known_w, std::optional<float>,
                                                 AvailableSpace avail_w, AvailableSpace) {
          // A known width wins; then a definite available width; otherwise 300.
          float w = known_w ? *known_w : avail_w.is_definite() ? avail_w.value : 300;
          log->push_back("measure " + std::to_string(static_cast<int>(w)));
          return Size{w, line * std::ceil(per / w)};
        });
  }
  void prepaint(Bounds b, Window&, App&) override {
    log_->push_back("prepaint " + std::to_string(static_cast<int>(b.size.width)));
  }
  void paint(Bounds b, Window& window, App&) override {
    log_->push_back("paint " + std::to_string(static_cast<int>(b.size.height)));
    window.paint_quad(PaintQuad{b});
  }

 private:
  std::vector<std::string>* log_;
  float per_px_;
};

// column gives the field 200, so ceil(1000 / 200) = 5 rows of 18, which is 90. items_start leaves
// unsized with no definite width, so the field falls back to 300 and ceil(600 / 300) = 2 rows,
// giving 36.
TEST_F(LayoutTest, CustomElementsMeasureWithTheKnownWidthOrAFallback) {
  std::vector<std::string> log;
  open([&](Window&, auto&) -> AnyElement {
    return div().flex_col().items_start().line_height(18).children(
        div().id("column").w(200).flex_col().child(Field(&log, 1000)),
        div().id("unsized").child(Field(&log, 600)));
  });
  EXPECT_EQ(at("column").size, (Size{200, 90}));   // 1000 / 200 = 5 rows of 18
  EXPECT_EQ(at("unsized").size, (Size{300, 36}));  // no definite width: 300
  EXPECT_THAT(log, ::testing::Contains("measure 200"));
  EXPECT_THAT(log, ::testing::Contains("prepaint 200"));
  EXPECT_THAT(log, ::testing::Contains("paint 90"));
}

}  // namespace
}  // namespace vorn::ui

namespace vorn::ui {
namespace {

// The same string at width 30, then 60, then 30 again must give 2, 1 and 2 rows. A shaping of one
// width is not reused at another. The scene lists the texts in element order, and std::get throws
// if any primitive is not text.
TEST_F(LayoutTest, OneTextAtTwoWidthsInAFrameWrapsAtEach) {
  open([](Window&, auto&) -> AnyElement {
    return div().flex_col().items_start().text_size(10).children(
        div().id("narrow").w(30).child("Hello world"), div().id("wide").w(60).child("Hello world"),
        div().id("again").w(30).child("Hello world"));
  });
  EXPECT_EQ(at("narrow").size.height, 25);
  EXPECT_EQ(at("wide").size.height, 12.5f);
  std::vector<std::size_t> rows;
  for (const Primitive& p : t.window(win).scene().primitives())
    rows.push_back(std::get<PaintText>(p).line->rows());
  EXPECT_THAT(rows, testing::ElementsAre(2, 1, 2));
}

// Text kept from the frame before is shaped again once its size, its
// highlights or its words change, and not before.
TEST_F(LayoutTest, TextFromTheFrameBeforeFollowsEachChange) {
  // Consecutive cases each change one thing, or nothing: a repeat, size, mark, words, then back.
  // Width is 5 px per character at size 10 and 10 px at size 20, so "Hi" at 20 is 20.
  struct Case {
    float size;
    bool marked;  // the first letter italic
    std::string words;
    float width;  // of the laid-out text
  };
  const std::vector<Case> cases = {
      {10, false, "Hello", 25}, {10, false, "Hello", 25}, {20, false, "Hello", 50},
      {20, true, "Hello", 50},  {20, true, "Hi", 20},     {10, false, "Hello", 25},
  };
  // The lambda captures step by reference, so each redraw builds the tree for the current case.
  // Step 0 is drawn by open itself.
  std::size_t step = 0;
  open([&](Window&, auto&) -> AnyElement {
    const Case& c = cases[step];
    std::vector<TextHighlight> marks;
    if (c.marked) marks.push_back(TextHighlight{0, 1, HighlightStyle{.italic = true}});
    return div().flex_col().items_start().text_size(c.size).child(
        div().id("t").child(styled_text(c.words, std::move(marks))));
  });
  for (step = 0; step < cases.size(); ++step) {
    if (step > 0) redraw();
    SCOPED_TRACE(step);
    EXPECT_EQ(at("t").size.width, cases[step].width);
    const auto& prims = t.window(win).scene().primitives();
    ASSERT_EQ(prims.size(), 1u);
    const ShapedLine& line = std::get<PaintText>(prims[0]).line->line;
    EXPECT_EQ(line.text, cases[step].words);
    // The first run's italic must follow the mark, so stale shaping from the frame before would
    // fail here.
    EXPECT_EQ(line.runs.front().font.italic, cases[step].marked);
  }
}

// bold is dropped because it ends inside "é", and red because it runs past the six bytes. italic
// on [0, 1) is kept. That leaves two runs: 1 byte italic at the default weight 400, then the other
// 5 bytes plain and in the default black.
TEST_F(LayoutTest, HighlightsOffTheTextOrOffCharacterBoundariesAreLeftOut) {
  open([](Window&, auto&) -> AnyElement {
    HighlightStyle bold{.font_weight = FontWeight{700}};
    HighlightStyle italic{.italic = true};
    HighlightStyle red{.colour = hsla(0, 1, 0.5f, 1)};
    // "h" is one byte, "é" two: offset 2 is inside it.
    return div().child(styled_text(
        "h\xC3\xA9llo",
        {TextHighlight{0, 2, bold}, TextHighlight{0, 1, italic}, TextHighlight{3, 99, red}}));
  });
  const auto& prims = t.window(win).scene().primitives();
  ASSERT_EQ(prims.size(), 1u);
  const auto& runs = std::get<PaintText>(prims[0]).line->line.runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].len, 1u);
  EXPECT_TRUE(runs[0].font.italic);
  EXPECT_EQ(runs[0].font.weight.value, 400);
  EXPECT_EQ(runs[1].len, 5u);
  EXPECT_FALSE(runs[1].font.italic);
  EXPECT_EQ(runs[1].colour, black());
}

}  // namespace
}  // namespace vorn::ui
