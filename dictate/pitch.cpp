/*
 * Estimates the pitch of one window of samples by time-domain autocorrelation over the lags for
 * 400 down to 60 Hz. It also takes the upper median of a list of pitches and assigns each pitch to
 * one of at most four speaker centroids. estimate_pitch turns down short, quiet or weakly periodic
 * windows. SpeakerBook keeps its centroids between calls and moves a matched centroid toward each
 * new pitch.
 */
#include "dictate/pitch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::dictate {

namespace {

// Truncates toward zero, clamped to [0, cap]; the rate was checked finite.
std::size_t lag_of(double value, std::size_t cap) {
  // The negated test also sends NaN to 0. Example at 16000 Hz: 16000 / 400 = 40 gives lag 40, and
  // 16000 / 60 = 266.67 truncates to 266.
  if (!(value > 0)) return 0;
  if (value >= static_cast<double>(cap)) return cap;
  return static_cast<std::size_t>(value);
}

double autocorrelation(std::span<const float> x, std::size_t lag) {
  const std::size_t n = x.size();
  double sum = 0;
  // Averaging over only the n - lag overlapping pairs keeps long lags, which have fewer pairs,
  // from being scaled down; lag < n keeps the divisor positive.
  for (std::size_t i = 0; i + lag < n; ++i) sum += static_cast<double>(x[i] * x[i + lag]);
  return sum / static_cast<double>(n - lag);
}

}  // namespace

std::optional<double> estimate_pitch(std::span<const float> x, double rate) {
  const std::size_t n = x.size();
  // A window must hold at least 513 samples.
  if (n <= 512) return std::nullopt;
  if (!std::isfinite(rate) || rate <= 0) return std::nullopt;
  const std::size_t min_lag = lag_of(rate / 400.0, n);
  // The cap at n - 1 leaves at least one pair for every lag.
  const std::size_t max_lag = std::min(lag_of(rate / 60.0, n), n - 1);
  if (max_lag <= min_lag) return std::nullopt;

  double sum_squares = 0;
  for (float v : x) sum_squares += static_cast<double>(v * v);
  const double mean_square = sum_squares / static_cast<double>(n);
  // An RMS of 0.004 or less counts as silence; the negation also rejects NaN.
  if (!(std::sqrt(mean_square) > 0.004)) return std::nullopt;

  // One value per lag, reused across calls on the same thread.
  thread_local std::vector<double> r;
  // Being thread_local, the buffer is never shared between threads; assign resizes it and zeroes
  // it for this call's lag range.
  r.assign(max_lag - min_lag + 1, 0.0);
  double best = 0;
  for (std::size_t lag = min_lag; lag <= max_lag; ++lag) {
    r[lag - min_lag] = autocorrelation(x, lag);
    best = std::max(best, r[lag - min_lag]);
  }
  // best starts at 0, so if every lag correlates at or below zero there is no pitch.
  if (!(best > 0)) return std::nullopt;

  // The smallest local maximum within 1 % of the best.
  std::size_t chosen = 0;
  // With best 0.5, for example, any lag reaching 0.495 is a candidate.
  const double floor = best * 0.99;
  for (std::size_t lag = min_lag; lag <= max_lag; ++lag) {
    double v = r[lag - min_lag];
    if (!(v >= floor) || !(v > 0)) continue;
    // Comparing with >= on both sides lets a flat top count at its first lag.
    bool left_ok = lag == min_lag || v >= r[lag - 1 - min_lag];
    bool right_ok = lag == max_lag || v >= r[lag + 1 - min_lag];
    if (left_ok && right_ok) {
      chosen = lag;
      break;
    }
  }
  // Lag 0 also means no choice here, so this loop runs again when the first loop picked lag 0.
  if (chosen == 0) {
    // No local maximum qualified: the strict best, smallest on ties.
    for (std::size_t lag = min_lag; lag <= max_lag; ++lag) {
      if (r[lag - min_lag] == best) {
        chosen = lag;
        break;
      }
    }
  }
  // chosen is 0 only when min_lag is 0 (rates under 400), where lag 0, the mean square itself, is
  // the best. The voicing test asks for a peak above 30 % of the mean square.
  if (chosen < 1 || !(best > 0.3 * mean_square)) return std::nullopt;
  // For example, 16000 / 80 = 200 Hz, and 16000 / 107 = 149.53 Hz.
  return rate / static_cast<double>(chosen);
}

std::optional<double> median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  // Four sorted values 100, 110, 120, 130 give index 2, which is 120.
  return values[values.size() / 2];
}

std::string SpeakerBook::label(std::optional<double> pitch) {
  // The bounds are strict: 60 and 400 themselves do not count.
  const bool counts = pitch.has_value() && *pitch > 60 && *pitch < 400;
  if (!counts) {
    if (centroids_.empty()) return "speaker";
    // Without moving any centroid, this names the most recently added speaker, whose number is the
    // count.
    return "speaker " + std::to_string(centroids_.size());
  }
  const double p = *pitch;
  std::size_t winner = centroids_.size();
  double winner_distance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < centroids_.size(); ++i) {
    // The distance is relative to the centroid: 230 against 200 is 0.15, which is outside the 0.14
    // tolerance.
    double d = std::abs(centroids_[i] - p) / centroids_[i];
    // Strict < keeps the earlier centroid when two are equally near.
    if (d < tolerance && d < winner_distance) {
      winner = i;
      winner_distance = d;
    }
  }
  if (winner < centroids_.size()) {
    // Moves the centroid a fifth of the way toward the pitch: 120 with 125 becomes 121.
    centroids_[winner] = 0.8 * centroids_[winner] + 0.2 * p;
    return "speaker " + std::to_string(winner + 1);
  }
  // When the book is full, the nearest centroid by absolute Hz is used, the earliest on ties, and
  // it is not moved.
  if (centroids_.size() >= maximum) {
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < centroids_.size(); ++i) {
      if (std::abs(centroids_[i] - p) < std::abs(centroids_[nearest] - p)) nearest = i;
    }
    return "speaker " + std::to_string(nearest + 1);
  }
  // The new speaker's 1-based number equals the size after the push.
  centroids_.push_back(p);
  return "speaker " + std::to_string(centroids_.size());
}

}  // namespace vorn::dictate
