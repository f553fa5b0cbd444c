/*
 * Checks that a text field's copy and the desktop capture share one clipboard. Text copied from an
 * input becomes the stored item when a capture runs, and the toast names the last copy.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "input/text_input.h"
#include "platform/integration.h"
#include "platform/testing/ui_desktop.h"
#include "store/store.h"

namespace vorn::app {
namespace {

using ::testing::ElementsAre;

// One clipboard: what a text field copies is the last copy a capture files.
TEST(DesktopBridge, TextCopiedFromATextFieldIsWhatTheCaptureFiles) {
  platform::testing::UiDesktop d;
  // A separate store handle is used to read back what the integration filed.
  auto opened = store::store_open(d.t.clock());
  ASSERT_TRUE(opened);
  platform::Integration integration(
      d.desktop(), {.open_store = [&]() { return store::store_open(d.t.clock()); }});
  integration.install_status_item();

  auto field = d.t.app().make<input::TextInput>(
      [](input::TextInput::Context& cx) { return input::TextInput(std::string_view(""), cx); });
  d.t.app().update(field, [](input::TextInput& in, input::TextInput::Context& cx) {
    in.set_text("copied in the note editor", cx);
    in.select_all(cx);
    in.copy(cx);
  });
  // With accessibility marked untrusted, the test expects the capture to file the last clipboard
  // copy, as the row and toast show.
  d.fake.accessibility.trusted = false;
  integration.capture_selection();
  d.t.run_until_parked();

  auto rows = store::list_items(*opened, {});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].preview(), "copied in the note editor");
  EXPECT_EQ(d.fake.toast_surface.window->text, "Clipped last copy");
}

}  // namespace
}  // namespace vorn::app
