#pragma once
// The accessibility interface: trust, the focused element's selected text, and
// an application's enhanced user interface.
//
// On X11 "trusted" is always true and the selected text is the PRIMARY selection.

#include <sys/types.h>

#include <string>

namespace vorn::os {

// The answer of one read of the focused element's selected text.
struct AxRead {
  enum class Status {
    failed,              // the system-wide element or a call failed
    no_focused_element,  // nothing has the focus
    no_value,            // the element gave no selected text
    not_a_string,        // it answered with a value that is not text
    text,                // `bytes` holds the text (raw bytes)
  };
  Status status = Status::failed;
  std::string bytes;
};

class Accessibility {
 public:
  Accessibility() = default;
  Accessibility(const Accessibility&) = delete;
  Accessibility& operator=(const Accessibility&) = delete;
  virtual ~Accessibility() = default;

  // Whether this program may read other applications' elements.
  [[nodiscard]] virtual bool is_trusted() const = 0;
  // As is_trusted, asking the user to grant trust when it is not granted.
  virtual bool trusted_with_prompt() = 0;
  // One read of the focused element's selected text.
  [[nodiscard]] virtual AxRead focused_selected_text() = 0;
  // Sets the enhanced-user-interface attribute of the application `pid`;
  // false when its element cannot be made. The outcome of the set is not reported.
  virtual bool set_enhanced_user_interface(pid_t pid, bool on) = 0;
};

}  // namespace vorn::os
