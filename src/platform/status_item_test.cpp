// The status item of the launch step as a StatusNotifierItem on a private
// session bus, clicked by a watcher of the test's own.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "os/dbus/status_notifier.h"
#include "os/fake/fake_desktop.h"
#include "os/testing/session_bus.h"
#include "platform/integration.h"

namespace vorn::platform {
namespace {

TEST(StatusItemOnTheBus, ShowsTheStatusImageAndAClickHidesAndShowsTheMainWindow) {
  auto bus = os::testing::SessionBus::start();
  ASSERT_TRUE(bus) << bus.error().message;
  auto watcher = os::testing::StatusWatcher::start((*bus)->address());
  ASSERT_TRUE(watcher) << watcher.error().message;
  os::fake::FakeDesktop d;
  auto bar = os::make_status_notifier_bar(d.run_loop, {.bus_address = (*bus)->address()});
  Integration integration(d.desktop(bar.get()));
  const os::WindowRef main = d.app_windows.add({});
  integration.install_status_item();

  os::testing::StatusWatcher& w = **watcher;
  ASSERT_TRUE(w.pump_until([&] { return !w.registered().empty(); }));
  const std::string service = w.registered().front();
  GVariant* icons = w.property(service, "IconPixmap");
  ASSERT_NE(icons, nullptr);
  ASSERT_EQ(g_variant_n_children(icons), 1u);
  int width = 0;
  int height = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(icons, 0, "(ii@ay)", &width, &height, &bytes);
  EXPECT_EQ(width, 36);
  EXPECT_EQ(height, 36);
  EXPECT_EQ(g_variant_n_children(bytes), 36u * 36 * 4);
  g_variant_unref(bytes);
  g_variant_unref(icons);

  ASSERT_TRUE(w.activate(service));
  EXPECT_TRUE(d.run_loop.run_posted_until([&] { return d.app_windows.hidden; }));
  ASSERT_TRUE(w.activate(service));
  EXPECT_TRUE(d.run_loop.run_posted_until([&] { return !d.app_windows.hidden; }));
  EXPECT_TRUE(d.app_windows.active);
  EXPECT_EQ(d.app_windows.at(main).fronted, 1);
}

}  // namespace
}  // namespace vorn::platform
