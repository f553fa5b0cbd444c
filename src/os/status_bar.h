#pragma once
// The status-bar item: a button in the system status bar (X11: a tray icon).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vorn::os {

// The length that lets the item size itself to its content.
inline constexpr double kVariableStatusItemLength = -1;

class StatusItem {
 public:
  StatusItem() = default;
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;
  virtual ~StatusItem() = default;

  // Shows `png` at `width` × `height` points, as a template image (only its
  // alpha counts) when `template_image`; false when the bytes do not decode.
  virtual bool set_image(std::string_view png, double width, double height,
                         bool template_image) = 0;
  virtual void set_title(std::string_view title) = 0;
  // What a click on the button does (main thread).
  virtual void set_action(std::function<void()> action) = 0;
};

class StatusBar {
 public:
  StatusBar() = default;
  StatusBar(const StatusBar&) = delete;
  StatusBar& operator=(const StatusBar&) = delete;
  virtual ~StatusBar() = default;

  // A new item of `length` points (or kVariableStatusItemLength); none when
  // the desktop has no status bar.
  [[nodiscard]] virtual std::unique_ptr<StatusItem> create_item(double length) = 0;
};

}  // namespace vorn::os
