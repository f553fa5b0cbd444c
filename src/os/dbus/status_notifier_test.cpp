/*
 * Runs each test against a private bus from SessionBus, with StatusWatcher playing the panel's
 * watcher. It checks registration, property values, the pixel conversion, title updates, click
 * dispatch, late watchers and the missing-bus log. Clicks land on a FakeRunLoop, so a test drives
 * the main thread's turns itself.
 */
#include "os/dbus/status_notifier.h"

#include <cairo.h>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "base/testing/test_env.h"
#include "os/fake/fake_desktop.h"
#include "os/testing/session_bus.h"

namespace vorn::os {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::SessionBus;
using testing::StatusWatcher;

class StatusNotifierTest : public ::testing::Test {
 protected:
  // Each test gets a fresh bus, and the test stops here if it cannot start.
  void SetUp() override {
    auto bus = SessionBus::start();
    ASSERT_TRUE(bus) << bus.error().message;
    bus_ = std::move(*bus);
  }

  // The log is written from the bus thread, so entries are appended and copied under log_mutex_.
  std::unique_ptr<StatusBar> make_bar(std::string address) {
    return make_status_notifier_bar(
        run_loop_, {.bus_address = std::move(address), .log = [this](std::string_view line) {
                      std::lock_guard lock(log_mutex_);
                      log_.emplace_back(line);
                    }});
  }
  std::vector<std::string> log() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }
  // Takes ownership of `v` and releases it. A missing property reads as "(none)".
  std::string text(GVariant* v) {
    std::string out = v != nullptr ? g_variant_get_string(v, nullptr) : "(none)";
    if (v != nullptr) g_variant_unref(v);
    return out;
  }

  // Declared before run_loop_, which is built from it, because members are initialised in
  // declaration order.
  ManualClock clock_;
  fake::FakeRunLoop run_loop_{clock_};
  std::unique_ptr<SessionBus> bus_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

// A 2 × 1 PNG: an opaque black pixel and a half-transparent one.
std::string two_pixels() {
  // The pixels are premultiplied black at alpha 255 and at alpha 128 (0x80). The surface is marked
  // dirty after the direct writes so cairo sees them.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
  cairo_surface_flush(s);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  px[0] = 0xff000000;
  px[1] = 0x80000000;
  cairo_surface_mark_dirty(s);
  std::string png;
  cairo_surface_write_to_png_stream(
      s,
      [](void* out, const unsigned char* data, unsigned length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(s);
  return png;
}

// The expected bytes are A, R, G, B per pixel: 255, 0, 0, 0, then 128, 0, 0, 0, since black stays
// 0 after unpremultiplying.
TEST_F(StatusNotifierTest, TheItemRegistersShowsItsIconAndTitleAndAClickRunsItsAction) {
  auto watcher = StatusWatcher::start(bus_->address());
  ASSERT_TRUE(watcher) << watcher.error().message;
  auto bar = make_bar(bus_->address());
  auto item = bar->create_item(kVariableStatusItemLength);
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->set_image("not a png", 18, 18, true));
  ASSERT_TRUE(item->set_image(two_pixels(), 18, 18, true));
  int clicks = 0;
  item->set_action([&] { ++clicks; });

  // Registration is asynchronous on the bus thread, so the test pumps until the watcher has seen
  // it.
  ASSERT_TRUE((*watcher)->pump_until([&] { return !(*watcher)->registered().empty(); }));
  const std::string service = (*watcher)->registered().front();
  EXPECT_THAT(service, ::testing::StartsWith("org.kde.StatusNotifierItem-"));
  EXPECT_EQ(text((*watcher)->property(service, "Title")), "Vorn");
  EXPECT_EQ(text((*watcher)->property(service, "Status")), "Active");

  // Straight alpha, ARGB in network byte order.
  GVariant* icons = (*watcher)->property(service, "IconPixmap");
  ASSERT_NE(icons, nullptr);
  ASSERT_EQ(g_variant_n_children(icons), 1u);
  GVariant* icon = g_variant_get_child_value(icons, 0);
  int width = 0;
  int height = 0;
  GVariant* bytes = nullptr;
  g_variant_get(icon, "(ii@ay)", &width, &height, &bytes);
  gsize size = 0;
  const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  EXPECT_THAT(std::vector<uint8_t>(data, data + size), ElementsAre(255, 0, 0, 0, 128, 0, 0, 0));
  g_variant_unref(bytes);
  g_variant_unref(icon);
  g_variant_unref(icons);

  item->set_title("Vorn notes");
  EXPECT_EQ(text((*watcher)->property(service, "Title")), "Vorn notes");

  ASSERT_TRUE((*watcher)->activate(service));
  EXPECT_EQ(clicks, 0);  // not on the bus thread: on the main thread, at its next turn
  EXPECT_TRUE(run_loop_.run_posted_until([&] { return clicks == 1; }));
  EXPECT_TRUE(log().empty());
}

// Each watcher that appears gets a registration. The second round follows the first watcher's
// disappearance, yet the log still holds only the first missing-watcher line.
TEST_F(StatusNotifierTest, AWatcherThatComesLaterIsToldAboutTheItem) {
  auto bar = make_bar(bus_->address());
  auto item = bar->create_item(kVariableStatusItemLength);
  ASSERT_TRUE(item);
  // The log line comes from the bus thread; this only waits for it to arrive.
  ASSERT_TRUE(run_loop_.run_posted_until([&] { return !log().empty(); }));
  EXPECT_THAT(log(), ElementsAre(HasSubstr("no StatusNotifierWatcher")));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto watcher = StatusWatcher::start(bus_->address());
    ASSERT_TRUE(watcher) << watcher.error().message;
    EXPECT_TRUE((*watcher)->pump_until([&] { return (*watcher)->registered().size() == 1; }));
  }
  EXPECT_EQ(log().size(), 1u);
}

// No socket exists at this path, so connecting fails, create_item returns null and the log says
// why.
TEST_F(StatusNotifierTest, WithoutASessionBusThereIsNoItemAndTheLogSaysSo) {
  auto bar = make_bar("unix:path=" + (vorn::testing::test_home() / "no-bus").string());
  EXPECT_EQ(bar->create_item(kVariableStatusItemLength), nullptr);
  EXPECT_THAT(log(), ElementsAre(HasSubstr("no session bus")));
}

}  // namespace
}  // namespace vorn::os
