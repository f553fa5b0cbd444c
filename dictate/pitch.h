#pragma once
// Telling speakers apart by voice pitch: an autocorrelation pitch estimate
// for one window of samples, and the book of speakers seen in a run.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorn::dictate {

// Samples per pitch window.
inline constexpr std::size_t pitch_window_size = 2048;

// The pitch in Hz of `samples` at `rate`, searched between 400 and 60 Hz; none
// for short or silent windows and for windows that do not repeat strongly
// enough to be voiced. Among the lags that come within 1 % of the best
// autocorrelation the smallest local maximum wins, so a sub-harmonic (twice
// or three times the period) never beats the true period. Non-finite or
// non-positive rates give none.
[[nodiscard]] std::optional<double> estimate_pitch(std::span<const float> samples, double rate);

// The element at index count / 2 of the sorted values (the upper middle for
// an even count); none for no values.
[[nodiscard]] std::optional<double> median(std::vector<double> values);

// One pitch centroid per speaker, at most four. Calls must not overlap.
class SpeakerBook {
 public:
  static constexpr double tolerance = 0.14;
  static constexpr std::size_t maximum = 4;

  // "speaker N" for the speaker whose centroid `pitch` is nearest (moving it
  // towards the pitch), a new speaker while there is room, or "speaker"/the
  // latest speaker's label when the pitch is missing or out of range.
  [[nodiscard]] std::string label(std::optional<double> pitch);

  [[nodiscard]] const std::vector<double>& centroids() const { return centroids_; }
  // For tests: starts from given centroids.
  void set_centroids(std::vector<double> c) { centroids_ = std::move(c); }

 private:
  std::vector<double> centroids_;
};

}  // namespace vorn::dictate
