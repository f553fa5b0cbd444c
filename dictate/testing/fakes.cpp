/*
 * Scripted fakes for the speech backend, permissions, input engine and capture kit. Each records
 * what it was asked and fails on demand: per-step error strings, per-analyzer start errors, and
 * per-output-type add errors that the kit copies into each stream it makes. ScriptedStream
 * forwards delivered buffers to the outputs added for that type, and make_sample_buffer and
 * make_pcm build test audio from interleaved floats.
 */
#include "dictate/testing/fakes.h"

#include <cstring>

namespace vorn::dictate::testing {

void ScriptedAnalyzer::fail(const std::string& description) {
  // After an end or an earlier failure, further failures are not reported, so the sink hears at
  // most one ending.
  if (ended_) return;
  ended_ = true;
  sink_.on_error(PlatformError{description});
}

std::vector<std::unique_ptr<PcmBuffer>> ScriptedAnalyzer::take_input() {
  std::vector<std::unique_ptr<PcmBuffer>> out;
  while (input_->queued() > 0) out.push_back(input_->pop());
  return out;
}

void ScriptedAnalyzer::finalize_and_finish() {
  finished_ = true;
  // Drains and discards anything left in the input before ending.
  while (input_->pop() != nullptr) {
  }
  // An analyzer that already failed sends no finals and no on_end.
  if (ended_) return;
  for (const auto& text : finals_at_finish) send_final(text);
  ended_ = true;
  sink_.on_end();
}

SpeechBackend::InstallCheck ScriptedSpeech::asset_installation_request(const Locale&) {
  ++install_checks;
  if (install_check_error) return {nullptr, PlatformError{*install_check_error}};
  if (!needs_download) return {};
  struct Request final : AssetRequest {
    ScriptedSpeech& speech;
    explicit Request(ScriptedSpeech& s) : speech(s) {}
    std::optional<PlatformError> download_and_install() override {
      ++speech.downloads;
      if (speech.download_error) return PlatformError{*speech.download_error};
      return std::nullopt;
    }
  };
  return {std::make_unique<Request>(*this), std::nullopt};
}

SpeechBackend::Started ScriptedSpeech::start_analyzer(const Locale&, const AudioFormat&,
                                                      std::shared_ptr<AnalyzerInput> input,
                                                      ResultSink& sink) {
  // The counter advances even on a failed start, so start_errors keys count failed attempts too.
  int n = starts_++;
  if (auto it = start_errors.find(n); it != start_errors.end()) {
    return {nullptr, PlatformError{it->second}};
  }
  auto analyzer = std::make_unique<ScriptedAnalyzer>(std::move(input), sink);
  analyzers.push_back(analyzer.get());
  return {std::move(analyzer), std::nullopt};
}

std::optional<PlatformError> ScriptedEngine::start() {
  if (start_error) return PlatformError{*start_error};
  started = true;
  return std::nullopt;
}

void ScriptedStream::deliver(const SampleBuffer& buffer, OutputType type) {
  if (!capturing) return;
  for (auto& [t, output] : outputs_) {
    // Every output added for this type receives the buffer, in the order they were added.
    if (t == type) output->did_output(*this, buffer, type);
  }
}

void ScriptedStream::stop_by_itself(const std::string& description) {
  capturing = false;
  delegate_.did_stop(*this, PlatformError{description});
}

std::optional<PlatformError> ScriptedStream::add_output(StreamOutput& output, OutputType type) {
  // An output whose type has an error is not registered and never receives buffers.
  if (auto it = add_errors.find(type); it != add_errors.end()) return PlatformError{it->second};
  output_types.push_back(type);
  outputs_.emplace_back(type, &output);
  return std::nullopt;
}

std::optional<PlatformError> ScriptedStream::start_capture() {
  if (start_error) return PlatformError{*start_error};
  capturing = true;
  return std::nullopt;
}

std::optional<PlatformError> ScriptedStream::stop_capture() {
  stop_asked = true;
  capturing = false;
  return std::nullopt;
}

CaptureKit::Content ScriptedCaptureKit::shareable_content() {
  ++content_queries;
  if (content_error) return {std::nullopt, PlatformError{*content_error}};
  return {ShareableContent{displays}, std::nullopt};
}

std::unique_ptr<CaptureStream> ScriptedCaptureKit::make_stream(
    const Display&, const StreamConfiguration& configuration, StreamDelegate& delegate) {
  auto s = std::make_unique<ScriptedStream>(configuration, delegate);
  // The kit's scripted errors are copied in, so they apply to every stream it makes.
  s->add_errors = add_errors;
  s->start_error = start_error;
  stream = s.get();
  return s;
}

std::unique_ptr<PcmBuffer> make_pcm(const AudioFormat& format, const std::vector<float>& samples) {
  // Frames round down: 5 floats for 2 channels make 2 frames, and the fifth float is ignored.
  const auto frames = static_cast<uint32_t>(samples.size() / format.channels);
  // Capacity is at least 1 frame even when no samples are given.
  auto buf = PcmBuffer::make(format, frames == 0 ? 1 : frames);
  buf->set_frame_length(frames);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < format.channels; ++c) {
      buf->set_sample(c, f, samples[std::size_t{f} * format.channels + c]);
    }
  }
  return buf;
}

SampleBuffer make_sample_buffer(const AudioFormat& format, const std::vector<float>& samples) {
  auto pcm = make_pcm(format, samples);
  SampleBuffer sb;
  sb.format = format;
  sb.num_samples = pcm->frame_length();
  const std::size_t bytes =
      std::size_t{pcm->frame_length()} * format.channels * bytes_per_sample(format.kind);
  sb.data.resize(bytes);
  if (format.interleaved) {
    std::memcpy(sb.data.data(), pcm->channel_bytes(0), bytes);
  } else {
    // Non-interleaved data is laid out as one block per channel, each frame_length samples long,
    // matching what copy_pcm_into reads.
    const std::size_t block = std::size_t{pcm->frame_length()} * bytes_per_sample(format.kind);
    for (uint32_t c = 0; c < format.channels; ++c) {
      std::memcpy(sb.data.data() + c * block, pcm->channel_bytes(c), block);
    }
  }
  return sb;
}

}  // namespace vorn::dictate::testing
