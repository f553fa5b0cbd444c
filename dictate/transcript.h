#pragma once
// A channel's finished text since the last pause segment, with the moment
// speech was last seen on the channel. Used only from the main executor.

#include <optional>
#include <string>
#include <vector>

#include "dictate/clock.h"

namespace vorn::dictate {

class Transcript {
 public:
  explicit Transcript(Clock& clock) : clock_(clock), last_heard_(clock.now()) {}

  // Adds `text` trimmed of white space; an empty result changes nothing.
  void append(std::string_view text);
  // Speech was seen now.
  void touch() { last_heard_ = clock_.now(); }
  // The collected text when there is some and at least `pause` seconds have
  // passed since speech was last seen; taking it empties the transcript.
  [[nodiscard]] std::optional<std::string> flush_if_idle(double pause);
  // The pieces joined by spaces, line feeds as spaces.
  [[nodiscard]] std::string text() const;

  [[nodiscard]] bool empty() const { return pieces_.empty(); }

 private:
  Clock& clock_;
  std::vector<std::string> pieces_;
  Instant last_heard_;
};

}  // namespace vorn::dictate
