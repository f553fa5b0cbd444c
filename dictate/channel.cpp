/*
 * Converts each source buffer to the analyzer's format and pushes it onto an input queue shared
 * with the analyzer that create starts; the analyzer reports back through this object's sink
 * methods, each posted to the main queue as a ResultEvent. Only the "them" channel also cuts its
 * converted audio into pitch windows under a lock, for take_pitch and speaker_label to consume.
 */
#include "dictate/channel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::dictate {

Channel::Channel(std::string label, const AudioFormat& format, Clock& clock, EventQueue& main_queue,
                 ResultHandler on_result)
    : label_(std::move(label)),
      format_(format),
      transcript_(clock),
      main_queue_(main_queue),
      on_result_(std::move(on_result)),
      estimates_pitch_(label_ == "them") {}

Channel::Created Channel::create(std::string label, const Locale& locale, const AudioFormat& format,
                                 SpeechBackend& speech, Clock& clock, EventQueue& main_queue,
                                 ResultHandler on_result) {
  // Built with new because the constructor is private; the analyzer receives the input queue and
  // this channel as its sink before analyzer_ is set.
  std::shared_ptr<Channel> channel(
      new Channel(std::move(label), format, clock, main_queue, std::move(on_result)));
  auto started = speech.start_analyzer(locale, format, channel->input_, *channel);
  // A start that reports no error yet gives no analyzer still counts as a failure, with a generic
  // text.
  if (started.error || started.analyzer == nullptr) {
    return Created{nullptr, started.error.value_or(PlatformError{"the analyzer did not start"})};
  }
  channel->analyzer_ = std::move(started.analyzer);
  return Created{std::move(channel), std::nullopt};
}

Channel::~Channel() {
  input_->close();
  analyzer_.reset();
}

void Channel::feed(const PcmBuffer& buffer) {
  const AudioFormat& in = buffer.format();
  // The first buffer, or one in a format other than the last, builds a new converter; if make
  // fails, later buffers of that format are dropped without another try.
  if (!converter_input_ || !(*converter_input_ == in)) {
    converter_ = AudioConverter::make(in, format_);
    converter_input_ = in;
    ++converter_builds_;
  }
  if (converter_ == nullptr) return;

  // Room for the resampled frames plus slack; clamped so no out-of-range
  // value reaches the integer conversion.
  double wanted =
      format_.sample_rate / in.sample_rate * static_cast<double>(buffer.frame_length()) + 1024;
  if (!std::isfinite(wanted) || wanted < 1) return;
  wanted = std::min(wanted, static_cast<double>(std::numeric_limits<uint32_t>::max()));
  auto out = PcmBuffer::make(format_, static_cast<uint32_t>(wanted));
  if (out == nullptr) return;
  if (converter_->convert(buffer, *out)) return;
  if (out->frame_length() == 0) return;

  if (estimates_pitch_) {
    std::lock_guard guard(pitch_lock_);
    const uint32_t frames = out->frame_length();
    pitch_window_.reserve(pitch_window_.size() + frames);
    // Only channel 0 is used; whole windows are estimated and erased, and the rest waits for the
    // next buffer, so 2.5 windows of samples give at most two estimates and leave half a window.
    for (uint32_t f = 0; f < frames; ++f) pitch_window_.push_back(out->sample(0, f));
    std::size_t start = 0;
    while (pitch_window_.size() - start >= pitch_window_size) {
      std::span<const float> window(pitch_window_.data() + start, pitch_window_size);
      if (auto p = estimate_pitch(window, format_.sample_rate)) pitches_.push_back(*p);
      start += pitch_window_size;
    }
    pitch_window_.erase(pitch_window_.begin(),
                        pitch_window_.begin() + static_cast<std::ptrdiff_t>(start));
  }
  input_->push(std::move(out));
}

std::optional<double> Channel::take_pitch() {
  std::lock_guard guard(pitch_lock_);
  auto result = median(pitches_);
  // Both are cleared, so the next call covers only later audio.
  pitches_.clear();
  pitch_window_.clear();
  return result;
}

std::size_t Channel::pitch_window_fill() {
  std::lock_guard guard(pitch_lock_);
  return pitch_window_.size();
}

void Channel::finish() {
  // Repeat calls do nothing; the input is closed before the analyzer is told to finish.
  if (finished_) return;
  finished_ = true;
  input_->close();
  if (analyzer_) analyzer_->finalize_and_finish();
}

std::string Channel::speaker_label(SpeakerBook& book) {
  if (label_ == "you") return "you";
  if (label_ == "them") return book.label(take_pitch());
  return "";
}

void Channel::post(ResultEvent event) {
  // The handler is copied into the task, so the task uses no member of this channel.
  main_queue_.post([handler = on_result_, event = std::move(event)] { handler(event); });
}

void Channel::on_result(SpeechResult result) {
  post(ResultEvent{ResultEvent::Kind::result, std::move(result), {}});
}

void Channel::on_end() {
  post(ResultEvent{ResultEvent::Kind::end, {}, {}});
}

void Channel::on_error(PlatformError error) {
  post(ResultEvent{ResultEvent::Kind::error, {}, std::move(error)});
}

}  // namespace vorn::dictate
