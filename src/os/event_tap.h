#pragma once
// A listen-only tap on the user's mouse and key events, session-wide.

#include <cstdint>
#include <functional>
#include <memory>

namespace vorn::os {

// Event types a tap reports, numbered as the tap's event mask counts them.
enum class TapEventType : uint32_t {
  left_mouse_down = 1,
  left_mouse_up = 2,
  left_mouse_dragged = 6,
  key_up = 11,
  other = 0,
};

// The tap's event-mask bit of `type`.
[[nodiscard]] constexpr uint64_t tap_mask_bit(TapEventType type) {
  return uint64_t{1} << static_cast<uint32_t>(type);
}

// The shift flag of a tapped event.
inline constexpr uint64_t kTapFlagShift = 0x20000;

struct TapEvent {
  TapEventType type = TapEventType::other;
  uint64_t flags = 0;
  int64_t key_code = 0;  // key events only (ANSI virtual key codes)
};

// One created tap; starts disabled. Dropping it removes the tap.
class EventTap {
 public:
  EventTap() = default;
  EventTap(const EventTap&) = delete;
  EventTap& operator=(const EventTap&) = delete;
  virtual ~EventTap() = default;

  virtual void set_enabled(bool on) = 0;
};

class EventTaps {
 public:
  EventTaps() = default;
  EventTaps(const EventTaps&) = delete;
  EventTaps& operator=(const EventTaps&) = delete;
  virtual ~EventTaps() = default;

  // Creates a listen-only tap for the event types of `mask`, whose events go
  // to `callback` on the main thread while it is enabled; none when the system
  // refuses the tap.
  [[nodiscard]] virtual std::unique_ptr<EventTap> create(
      uint64_t mask, std::function<void(const TapEvent&)> callback) = 0;
};

}  // namespace vorn::os
