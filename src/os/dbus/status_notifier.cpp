/*
 * Shows one status item on D-Bus as a StatusNotifierItem. The first create_item starts a bus
 * thread that opens its own connection and exports the item object. It owns a per-process
 * well-known name and watches for the watcher, registering with each watcher that appears. Item
 * and the bus thread share an ItemState through a shared_ptr, guarded by its mutex. Item writes
 * the title, icon and action there and emits change signals; the bus thread reads them in
 * on_property. on_method posts the action to the RunLoop so it runs on the main thread. Items hold
 * a Bar reference, so they must be destroyed before the bar.
 */
#include "os/dbus/status_notifier.h"

#include <cairo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vorn::os {
namespace {

// The watcher's bus name doubles as its interface name in the RegisterStatusNotifierItem call.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// Introspection data for the exported object; registration takes its first interface. Method
// arguments are ignored by on_method.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// An image as IconPixmap carries it: ARGB32, not premultiplied, in network byte order.
struct Pixmap {
  // `argb` holds 4 bytes per pixel, row by row, width * height * 4 bytes in all.
  int width = 0;
  int height = 0;
  std::vector<unsigned char> argb;
};

// Reads the PNG from memory through a cairo read callback. It returns nothing when cairo's surface
// reports any error. The surface is destroyed on both paths.
std::optional<Pixmap> decode_png(std::string_view png) {
  struct Reader {
    std::string_view bytes;
  } reader{png};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned length) {
        auto& r = *static_cast<Reader*>(closure);
        // A read that asks for more bytes than remain fails, so truncated input gives an error
        // surface rather than garbage.
        if (r.bytes.size() < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r.bytes.data(), length);
        r.bytes.remove_prefix(length);
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  std::optional<Pixmap> out;
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    // Flushing makes pending drawing land in the buffer before it is read directly.
    cairo_surface_flush(image);
    Pixmap p{cairo_image_surface_get_width(image), cairo_image_surface_get_height(image), {}};
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    // An RGB24 surface leaves the top byte undefined, so its alpha is taken as 255.
    const bool has_alpha = cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32;
    p.argb.reserve(static_cast<std::size_t>(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < p.width; ++x) {
        // Reading a whole native-endian word and shifting it yields A, R, G, B by value on any
        // byte order. Pushing them in that order gives network byte order.
        const uint32_t px = row[x];
        const unsigned a = has_alpha ? px >> 24 : 255;
        // Cairo premultiplies; the icon is straight alpha.
        const auto straight = [a](unsigned c) {
          // Undoing premultiplication with rounding: a = 128 and c = 64 give (16320 + 64) / 128 =
          // 128. Alpha 0 gives 0 instead of dividing by zero, and min clamps rounding overshoot to
          // 255.
          return static_cast<unsigned char>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
        };
        p.argb.push_back(static_cast<unsigned char>(a));
        p.argb.push_back(straight((px >> 16) & 0xff));
        p.argb.push_back(straight((px >> 8) & 0xff));
        p.argb.push_back(straight(px & 0xff));
      }
    }
    out = std::move(p);
  }
  cairo_surface_destroy(image);
  return out;
}

class Bar;

// What an item shows; read by the bus thread, written by the main thread.
struct ItemState {
  std::mutex mutex;
  // The same default the bus answers with when no item exists.
  std::string title = "Vorn";
  std::optional<Pixmap> icon;  // guarded by mutex
  std::function<void()> action;
};

class Item final : public StatusItem {
 public:
  // The shared state keeps living while a posted click still holds it, even after this Item is
  // gone.
  Item(Bar& bar, std::shared_ptr<ItemState> state) : bar_(bar), state_(std::move(state)) {}
  ~Item() override;
  bool set_image(std::string_view png, double width, double height, bool template_image) override;
  void set_title(std::string_view title) override;
  // on_method copies the action out under this lock and calls it after releasing it, so the action
  // runs without the lock held.
  void set_action(std::function<void()> action) override {
    std::lock_guard lock(state_->mutex);
    state_->action = std::move(action);
  }

 private:
  Bar& bar_;
  std::shared_ptr<ItemState> state_;
};

// The bus thread and the one exported item (a bar makes one at a time).
class Bar final : public StatusBar {
 public:
  // No thread or connection yet; they come with the first create_item.
  Bar(RunLoop& run_loop, StatusNotifierOptions options)
      : run_loop_(run_loop), options_(std::move(options)) {}
  ~Bar() override { stop(); }

  std::unique_ptr<StatusItem> create_item(double length) override;

  // Any thread: tells the panels that `signal` changed.
  void emit(const char* signal);
  void drop_item();

 private:
  bool start();
  void stop();
  void run(std::promise<bool>& started);
  void say(std::string_view line) {
    if (options_.log) options_.log(line);
  }
  void register_with_watcher();

  // Static trampolines placed in the GDBus vtable; `self` is the Bar registered as user data.
  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant*, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*,
                               const char* property, GError**, gpointer self);

  RunLoop& run_loop_;
  StatusNotifierOptions options_;
  std::thread thread_;
  // The bus thread sets context_ and loop_ before it fulfils the start promise, so the main thread
  // reads them only after start has returned.
  GMainContext* context_ = nullptr;  // the bus thread's
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::string service_;  // our well-known name
  std::mutex mutex_;
  std::shared_ptr<ItemState> item_;  // guarded by mutex_
  // The bus is tried once; after a failure every later create_item returns null without retrying
  // or logging again.
  bool tried_ = false;               // main thread
  bool connected_ = false;           // main thread
  // Makes the missing-watcher message appear only once, however often the watcher vanishes.
  bool told_no_watcher_ = false;     // bus thread
};

// Clearing the bar's item makes later registrations skip and properties fall back to their
// defaults.
Item::~Item() {
  bar_.drop_item();
}

// Size and template flag are ignored. A PNG that fails to decode returns false and leaves the
// previous icon in place.
bool Item::set_image(std::string_view png, double, double, bool) {
  // The pixels go as they are; the panel scales them to its own size.
  auto icon = decode_png(png);
  if (!icon) return false;
  {
    std::lock_guard lock(state_->mutex);
    state_->icon = std::move(icon);
  }
  // The signal goes out after the lock is released; panels then fetch IconPixmap, which takes the
  // same lock.
  bar_.emit("NewIcon");
  return true;
}

void Item::set_title(std::string_view title) {
  {
    std::lock_guard lock(state_->mutex);
    state_->title = title;
  }
  bar_.emit("NewTitle");
}

// The length is ignored. While one item lives, a second call returns null. Registration is handed
// to the bus thread's context, where the watcher callbacks also run.
std::unique_ptr<StatusItem> Bar::create_item(double) {
  if (!tried_) {
    tried_ = true;
    connected_ = start();
  }
  if (!connected_) return nullptr;
  auto state = std::make_shared<ItemState>();
  {
    std::lock_guard lock(mutex_);
    if (item_) return nullptr;  // one item per bar
    item_ = state;
  }
  g_main_context_invoke(
      context_,
      [](gpointer self) {
        static_cast<Bar*>(self)->register_with_watcher();
        return G_SOURCE_REMOVE;
      },
      this);
  return std::make_unique<Item>(*this, std::move(state));
}

void Bar::drop_item() {
  std::lock_guard lock(mutex_);
  item_.reset();
}

// Callable from any thread. The signal is broadcast without arguments, and nothing is sent when
// there is no connection.
void Bar::emit(const char* signal) {
  if (connection_ == nullptr) return;
  g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, kItemInterface, signal, nullptr,
                                nullptr);
}

// Blocks until run reports. On failure run has already returned, so the join completes and leaves
// thread_ unjoinable for stop. `started` lives on this stack, and run sets it exactly once on each
// path.
bool Bar::start() {
  std::promise<bool> started;
  auto answer = started.get_future();
  thread_ = std::thread([this, &started] { run(started); });
  if (answer.get()) return true;
  thread_.join();
  return false;
}

// Quits the loop from inside the bus context, then waits for run's teardown to finish.
void Bar::stop() {
  if (!thread_.joinable()) return;
  g_main_context_invoke(
      context_,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
}

// The bus thread's body. It makes a private context the thread default, resolves the address (the
// option, else the session bus), connects, exports the item and runs the loop until stop quits it.
void Bar::run(std::promise<bool>& started) {
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  std::string address = options_.bus_address;
  if (address.empty()) {
    gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (found != nullptr) {
      address = found;
      g_free(found);
    }
  }
  if (!address.empty()) {
    g_clear_error(&error);
    // Authenticates as a client and performs the message-bus handshake, so the connection gets a
    // unique name and can own names.
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  }
  if (connection_ == nullptr) {
    // When no address was found and no GError was set, the message says "none is set".
    say(std::string("status item: no session bus (") +
        (error != nullptr ? error->message : "none is set") + "); there is no status item");
    g_clear_error(&error);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
    context_ = nullptr;
    started.set_value(false);
    return;
  }
  // Keeps a closed connection from terminating the whole process.
  g_dbus_connection_set_exit_on_close(connection_, FALSE);

  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  // Static storage keeps the vtable alive for as long as the object stays registered.
  static const GDBusInterfaceVTable vtable = {&Bar::on_method, &Bar::on_property, nullptr, {}};
  const guint object = g_dbus_connection_register_object(
      connection_, kItemPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  // Including the pid makes the name differ between processes; "-1" suffices because a bar has
  // only one item.
  service_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  const guint name =
      g_bus_own_name_on_connection(connection_, service_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                   nullptr, nullptr, nullptr, nullptr);
  // A watcher that appears (or comes back) is told about the item again.
  const guint watch = g_bus_watch_name_on_connection(
      connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer self) {
        static_cast<Bar*>(self)->register_with_watcher();
      },
      [](GDBusConnection*, const char*, gpointer self) {
        auto& bar = *static_cast<Bar*>(self);
        if (bar.told_no_watcher_) return;
        bar.told_no_watcher_ = true;
        bar.say("status item: no StatusNotifierWatcher on the session bus; the item is not shown");
      },
      this, nullptr);
  // The loop exists before start returns true, so stop always has a loop_ to quit.
  loop_ = g_main_loop_new(context_, FALSE);
  started.set_value(true);
  g_main_loop_run(loop_);

  // Teardown runs in reverse of setup. The flush pushes out queued signals and calls before the
  // connection closes.
  g_bus_unwatch_name(watch);
  g_bus_unown_name(name);
  g_dbus_connection_unregister_object(connection_, object);
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  // Let the callbacks of what was dropped run before the context goes.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_object_unref(connection_);
  connection_ = nullptr;
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

// Runs on the bus thread. The call is asynchronous, has no reply handler and does not auto-start a
// watcher, so a failed registration goes unnoticed.
void Bar::register_with_watcher() {
  {
    std::lock_guard lock(mutex_);
    if (!item_) return;
  }
  g_dbus_connection_call(connection_, kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", service_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

// Only Activate acts. It copies the shared state under the bar's lock so the posted task keeps it
// alive. Every method gets an empty reply.
void Bar::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
  auto& bar = *static_cast<Bar*>(self);
  if (std::strcmp(method, "Activate") == 0) {
    std::shared_ptr<ItemState> item;
    {
      std::lock_guard lock(bar.mutex_);
      item = bar.item_;
    }
    if (item) {
      bar.run_loop_.post([item] {
        std::function<void()> action;
        {
          std::lock_guard lock(item->mutex);
          action = item->action;
        }
        if (action) action();
      });
    }
  }
  // The other clicks and the wheel do nothing: the item has no menu.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Constant properties answer fixed values, and unknown names get nullptr. Title and IconPixmap
// read the item state under its lock, so an icon cannot change while it is copied.
GVariant* Bar::on_property(GDBusConnection*, const char*, const char*, const char*,
                           const char* property, GError**, gpointer self) {
  auto& bar = *static_cast<Bar*>(self);
  std::shared_ptr<ItemState> item;
  {
    std::lock_guard lock(bar.mutex_);
    item = bar.item_;
  }
  const std::string_view p(property);
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  if (p == "Id") return g_variant_new_string("vorn");
  if (p == "Status") return g_variant_new_string("Active");
  if (p == "IconName") return g_variant_new_string("");
  if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (p != "Title" && p != "IconPixmap") return nullptr;
  // With no item, the title is the default and IconPixmap is an empty array.
  if (!item) return p == "Title" ? g_variant_new_string("Vorn") : g_variant_new("a(iiay)", nullptr);
  std::lock_guard lock(item->mutex);
  if (p == "Title") return g_variant_new_string(item->title.c_str());
  GVariantBuilder icons;
  g_variant_builder_init(&icons, G_VARIANT_TYPE("a(iiay)"));
  // Without an icon the array stays empty; with one it holds a single (width, height, bytes)
  // entry.
  if (item->icon) {
    const Pixmap& px = *item->icon;
    g_variant_builder_add(
        &icons, "(ii@ay)", px.width, px.height,
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, px.argb.data(), px.argb.size(), 1));
  }
  return g_variant_builder_end(&icons);
}

}  // namespace

std::unique_ptr<StatusBar> make_status_notifier_bar(RunLoop& run_loop,
                                                    StatusNotifierOptions options) {
  return std::make_unique<Bar>(run_loop, std::move(options));
}

}  // namespace vorn::os
