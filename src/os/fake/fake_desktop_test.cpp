/*
 * Exercises the in-memory desktop fakes: a run loop whose virtual clock moves only when the test
 * advances it, plus fake apps, a pasteboard, hot keys and event taps wired to that loop. Each test
 * builds a fresh FakeDesktop, drives it through the same interfaces the real backends implement,
 * and checks what became visible. Delayed work runs only inside advance or run_posted_until, so
 * every assertion sees a state fixed by the time advanced so far.
 */
#include "os/fake/fake_desktop.h"

#include <gtest/gtest.h>

#include <thread>

namespace vorn::os::fake {
namespace {

using std::chrono::milliseconds;

TEST(FakeRunLoop, RunsDelayedMessagesInDueOrderAtTheirTimes) {
  FakeDesktop d;
  std::vector<std::pair<std::string, int64_t>> ran;
  const auto start = d.clock.monotonic();
  // at(name) makes a callback that records its name with the virtual milliseconds since start, so
  // the vector holds both run order and run time.
  auto at = [&](std::string name) {
    return [&, name] {
      ran.emplace_back(
          name, std::chrono::duration_cast<milliseconds>(d.clock.monotonic() - start).count());
    };
  };
  d.run_loop.post_after({"b:", nullptr}, milliseconds(200), at("b"));
  d.run_loop.post_after({"a:", nullptr}, milliseconds(100), [&] {
    at("a")();
    // Posted while a runs at 100 ms, so c is due at 100 + 50 = 150 ms, still inside the first
    // advance.
    d.run_loop.post_after({"c:", nullptr}, milliseconds(50), at("c"));
  });
  d.run_loop.post_after({"b:", nullptr}, milliseconds(200), at("b2"));
  // Stopping 1 ms short of 200 runs a at 100 and c at 150 but leaves both "b:" messages pending.
  d.run_loop.advance(milliseconds(199));
  EXPECT_EQ(ran, (std::vector<std::pair<std::string, int64_t>>{{"a", 100}, {"c", 150}}));
  EXPECT_EQ(d.run_loop.pending({"b:", nullptr}), 2u);
  EXPECT_EQ(d.run_loop.due_in({"b:", nullptr}), milliseconds(1));
  // b and b2 share a due time, so they run in posting order.
  d.run_loop.advance(milliseconds(1));
  ASSERT_EQ(ran.size(), 4u);
  EXPECT_EQ(ran[2].first, "b");
  EXPECT_EQ(ran[3].first, "b2");
}

TEST(FakeRunLoop, CancelDropsOnlyTheMessagesOfThatKey) {
  FakeDesktop d;
  int x = 0;
  int y = 0;
  int obj = 0;
  // The two keys differ only in their object pointer; cancel matches both parts, so the
  // null-object message survives.
  d.run_loop.post_after({"dismiss:", &obj}, milliseconds(10), [&] { ++x; });
  d.run_loop.post_after({"dismiss:", nullptr}, milliseconds(10), [&] { ++y; });
  d.run_loop.cancel({"dismiss:", &obj});
  d.run_loop.advance(milliseconds(20));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 1);
}

TEST(FakeRunLoop, PostsFromAnotherThreadRunOnTheCallingThread) {
  FakeDesktop d;
  std::atomic<int> done{0};
  const auto main_id = std::this_thread::get_id();
  std::thread t([&] {
    for (int i = 0; i < 3; ++i) {
      d.run_loop.post([&] {
        EXPECT_EQ(std::this_thread::get_id(), main_id);
        ++done;
      });
    }
  });
  // run_posted_until runs the posted functions on this thread until the predicate holds; the check
  // inside each function verifies the thread.
  EXPECT_TRUE(d.run_loop.run_posted_until([&] { return done == 3; }));
  t.join();
}

TEST(FakeDesktop, AnAppAnswersTheSynthesizedCopyAfterItsDelay) {
  FakeDesktop d;
  d.add_app({.info = {"Notes", "com.example.notes", 42},
             .selection = "picked",
             .copy_delay = milliseconds(300)});
  // The synthesized stroke goes to whatever has the focus, so app 42 must be frontmost to answer
  // it.
  d.set_frontmost(42);
  const auto before = d.pasteboard.change_count();
  auto stroke = d.key_events.make_keystroke(8, kEventFlagCommand);
  ASSERT_TRUE(stroke);
  d.key_events.post_hid(*stroke);
  // The app writes its selection only once its 300 ms copy delay has fully passed: 299 ms leaves
  // the change count alone, and one more millisecond moves it.
  d.run_loop.advance(milliseconds(299));
  EXPECT_EQ(d.pasteboard.change_count(), before);
  d.run_loop.advance(milliseconds(1));
  EXPECT_NE(d.pasteboard.change_count(), before);
  EXPECT_EQ(d.pasteboard.string_for_type(kPlainTextType), "picked");
}

TEST(FakeDesktop, PasteboardSnapshotRestoresEveryItem) {
  FakeDesktop d;
  PasteboardSnapshot items = {
      PasteboardItem{{{"public.png", std::string("\x89PNG", 4)}}},
      PasteboardItem{{{"public.rtf", "{\\rtf1 x}"}, {std::string(kPlainTextType), "x"}}}};
  d.pasteboard.external_items(items);
  const auto saved = d.pasteboard.snapshot();
  d.pasteboard.external_copy("other");
  EXPECT_TRUE(d.pasteboard.restore(saved));
  EXPECT_EQ(d.pasteboard.items(), items);
}

TEST(FakeDesktop, HotKeysRefuseTakenCombinations) {
  FakeDesktop d;
  // refuse marks a combination as taken by another program; 0x1100 below is cmd plus control in
  // the hot-key mask.
  d.hot_keys.refuse(49, 0x800);
  EXPECT_FALSE(d.hot_keys.register_hot_key(49, 0x800, {1, 1}));
  auto ref = d.hot_keys.register_hot_key(8, 0x1100, {1, 2});
  ASSERT_TRUE(ref);
  // Repeating a registered combination is refused until its registration ends.
  EXPECT_FALSE(d.hot_keys.register_hot_key(8, 0x1100, {1, 3}));
  d.hot_keys.unregister_hot_key(*ref);
  EXPECT_TRUE(d.hot_keys.register_hot_key(8, 0x1100, {1, 3}));
}

TEST(FakeDesktop, TapDeliversOnlyWhileEnabledAndInItsMask) {
  FakeDesktop d;
  int seen = 0;
  auto tap =
      d.event_taps.create(tap_mask_bit(TapEventType::key_up), [&](const TapEvent&) { ++seen; });
  ASSERT_TRUE(tap);
  // A new tap starts disabled, so this event is not counted.
  d.event_taps.inject({TapEventType::key_up});
  tap->set_enabled(true);
  d.event_taps.inject({TapEventType::key_up});
  // This event is outside the tap's mask, so it is ignored even while the tap is enabled.
  d.event_taps.inject({TapEventType::left_mouse_up});
  EXPECT_EQ(seen, 1);
  // Dropping the tap ends delivery.
  tap.reset();
  d.event_taps.inject({TapEventType::key_up});
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace vorn::os::fake
