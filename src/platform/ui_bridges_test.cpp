/*
 * Checks the bridges that run desktop services on the UI application, using the UiDesktop
 * fixture's TestApp t, its run loop, the fake backend and the clipboard bridge. Posted and delayed
 * work runs only when the test drives t, either by running it until parked or by advancing its
 * clock. The clipboard tests check that the App's clipboard writes through to the fake pasteboard
 * and reads back from it. The last test feeds PasteboardClipboard a pasteboard that refuses every
 * write.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/integration.h"
#include "platform/testing/ui_desktop.h"

namespace vorn::platform::testing {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class UiBridgesTest : public ::testing::Test, protected UiDesktop {};

TEST_F(UiBridgesTest, PostedWorkRunsOnTheUiLoopFromAnyThread) {
  std::vector<std::string> ran;
  // The thread is joined before the second post, so its message is queued first and runs first.
  std::thread([&] { run_loop.post([&] { ran.push_back("from a thread"); }); }).join();
  run_loop.post([&] { ran.push_back("from main"); });
  // post only queues; nothing runs until t runs its work.
  EXPECT_THAT(ran, IsEmpty());
  t.run_until_parked();
  EXPECT_THAT(ran, ElementsAre("from a thread", "from main"));
}

TEST_F(UiBridgesTest, DelayedMessagesRunOnTheUiClockUntilCancelled) {
  std::vector<std::string> ran;
  int owner = 0;
  const os::MessageKey hide{"hide:", &owner};
  // The same name with a different owner is a different key, so cancelling hide leaves this one's
  // messages.
  const os::MessageKey other{"hide:", nullptr};
  run_loop.post_after(hide, milliseconds(300), [&] { ran.push_back("hide a"); });
  run_loop.post_after(other, milliseconds(300), [&] { ran.push_back("other"); });
  run_loop.post_after(hide, milliseconds(300), [&] { ran.push_back("hide b"); });
  // Posted last but with the shortest delay, so it runs first, at 100 ms.
  run_loop.post_after(other, milliseconds(100), [&] { ran.push_back("first"); });
  t.advance(milliseconds(299));
  EXPECT_THAT(ran, ElementsAre("first"));
  t.advance(milliseconds(1));
  // All three come due at 300 ms and run in the order they were posted.
  EXPECT_THAT(ran, ElementsAre("first", "hide a", "other", "hide b"));
  EXPECT_EQ(run_loop.pending(), 0u);

  ran.clear();
  run_loop.post_after(hide, milliseconds(50), [&] { ran.push_back("hide"); });
  run_loop.post_after(other, milliseconds(50), [&] { ran.push_back("other"); });
  run_loop.cancel(hide);
  // A second cancel finds no entries with this key and changes nothing.
  run_loop.cancel(hide);  // nothing left of it: harmless
  // Only the other key's message is still waiting.
  EXPECT_EQ(run_loop.pending(), 1u);
  t.advance(milliseconds(50));
  EXPECT_THAT(ran, ElementsAre("other"));
}

TEST_F(UiBridgesTest, AToastHidesOnTheUiClock) {
  Integration integration(desktop());
  integration.install_status_item();
  integration.show_toast("Copied", ToastStyle::plain, ToastDismissal::automatic);
  auto* toast = fake.toast_surface.window;
  ASSERT_NE(toast, nullptr);
  EXPECT_TRUE(toast->visible);
  // Still shown 1 ms before the 1300 ms mark.
  t.advance(milliseconds(1299));
  EXPECT_TRUE(toast->visible);
  t.advance(milliseconds(1));
  // The hide comes due at 1300 ms; running until parked lets it run.
  t.run_until_parked();
  EXPECT_FALSE(toast->visible);
}

TEST_F(UiBridgesTest, TheUiClipboardIsTheDesktopPasteboard) {
  // The App's clipboard is the very object the fixture wires to the pasteboard.
  ui::Clipboard& ui_clipboard = t.app().clipboard();
  ASSERT_EQ(&ui_clipboard, &clipboard);

  auto count = ui_clipboard.change_count();
  ASSERT_TRUE(ui_clipboard.write(std::string("from a text field")));
  EXPECT_EQ(fake.pasteboard.string_for_type(os::kPlainTextType), "from a text field");
  // Each write through the bridge raises the pasteboard's change count.
  EXPECT_GT(ui_clipboard.change_count(), count);

  fake.pasteboard.external_copy("from elsewhere \xff");
  // The invalid byte from the other application comes back as the replacement character.
  EXPECT_EQ(ui_clipboard.read(), ui::ClipboardItem(std::string("from elsewhere \uFFFD")));

  const ui::ClipboardImage gif{ui::ClipboardImage::Format::gif, {'G', 'I', 'F', '8'}};
  ASSERT_TRUE(ui_clipboard.write(gif));
  EXPECT_EQ(fake.pasteboard.string_for_type("image/gif"), "GIF8");
  // Writing an image replaces the text that was on the pasteboard.
  EXPECT_FALSE(fake.pasteboard.string_for_type(os::kPlainTextType));
  EXPECT_EQ(ui_clipboard.read(), ui::ClipboardItem(gif));

  fake.pasteboard.clear_contents();
  EXPECT_FALSE(ui_clipboard.read());
  // The built-in clipboard stays apart.
  EXPECT_FALSE(t.clipboard().read());
}

TEST(PasteboardClipboardTest, ARefusedWriteKeepsTheEarlierContent) {
  // Forwards everything to a FakePasteboard except set_string, which always returns false.
  struct Refusing final : os::Pasteboard {
    os::fake::FakePasteboard inner;
    int64_t change_count() const override { return inner.change_count(); }
    std::optional<std::string> string_for_type(std::string_view type) const override {
      return inner.string_for_type(type);
    }
    std::optional<std::vector<std::optional<std::string>>> read_attributed_strings()
        const override {
      return inner.read_attributed_strings();
    }
    void clear_contents() override { inner.clear_contents(); }
    bool set_string(std::string_view, std::string_view) override { return false; }
    os::PasteboardSnapshot snapshot() const override { return inner.snapshot(); }
    bool restore(const os::PasteboardSnapshot& items) override { return inner.restore(items); }
  } pasteboard;
  pasteboard.inner.external_copy("kept");
  PasteboardClipboard clipboard(pasteboard);
  // The refused write reports failure and leaves the earlier text readable.
  EXPECT_FALSE(clipboard.write(std::string("lost")));
  EXPECT_EQ(clipboard.read(), ui::ClipboardItem(std::string("kept")));
}

}  // namespace
}  // namespace vorn::platform::testing
