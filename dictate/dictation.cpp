/*
 * Drives one dictation run. prepare resolves the locale, installs missing language assets and
 * picks the analyzer format. It then makes one channel per wanted source and starts either a
 * capture stream, whenever system audio is wanted and carrying the microphone too, or an input
 * engine tap for the microphone alone. Results come back through relay_results on the main queue,
 * which prints partials and appends finals to each channel's transcript, and idle_pass turns
 * transcripts idle for the pause into SEGMENT lines. run serves the queue with 250 ms idle passes
 * until a stop is posted; shutdown stops capture, waits for every channel to end and prints FINAL.
 */
#include "dictate/dictation.h"

#include <cassert>
#include <chrono>

#include "dictate/locale_select.h"
#include "dictate/text.h"

namespace vorn::dictate {

Dictation::Dictation(CommandLine command_line, Services& services, Output& output)
    : cl_(std::move(command_line)), services_(services), output_(output) {
  assert(!cl_.pitch_path);
}

Dictation::~Dictation() {
  // A run left without its shutdown (a test, or a failure after capture
  // started) still stops its sources before the channels go.
  if (capturing_) {
    if (stream_) (void)stream_->stop_capture();
    if (engine_) {
      engine_->stop();
      // Bus 0 is the one tap start_engine installs.
      engine_->remove_tap(0);
    }
  }
}

// Every fatal path of prepare and the start functions returns through here, giving one ERROR line
// and status 1.
int Dictation::fail(const std::string& message) {
  output_.emit("ERROR " + message);
  return 1;
}

void Dictation::make_channel(std::string label, std::string& error) {
  // The index is taken before the push, so the callback names this channel's slot in channels_ and
  // results_ended_; on failure nothing is pushed and only the error text is set.
  const std::size_t index = channels_.size();
  auto created = Channel::create(std::move(label), locale_, format_, services_.speech,
                                 services_.clock, services_.main_queue,
                                 [this, index](const ResultEvent& e) { relay_results(index, e); });
  if (created.error) {
    error = created.error->description;
    return;
  }
  channels_.push_back(std::move(created.channel));
  // Kept parallel to channels_, because relay_results indexes both with the same number.
  results_ended_.push_back(false);
}

int Dictation::prepare() {
  const bool wants_mic = cl_.wants_microphone();
  const bool wants_system = cl_.wants_system();

  locale_ = resolve_locale(cl_.locale, services_.speech, services_.locales);
  output_.diagnostic("locale " + locale_.identifier);

  // Permission is asked only for the microphone and before any asset check, so a denial leaves the
  // speech service untouched.
  if (wants_mic && !services_.permissions.request_microphone()) {
    return fail("microphone permission denied");
  }

  auto check = services_.speech.asset_installation_request(locale_);
  if (check.error) return fail("model install failed: " + check.error->description);
  // A request means assets are missing: the notice goes out first, then the download runs until it
  // installs or fails.
  if (check.request) {
    output_.emit("PARTIAL downloading language model\u2026");
    if (auto err = check.request->download_and_install()) {
      return fail("model install failed: " + err->description);
    }
  }
  services_.speech.reserve(locale_);

  auto format = services_.speech.best_audio_format(locale_);
  if (!format) return fail("no compatible audio format");
  format_ = *format;
  output_.diagnostic("format " + format_.description());

  std::string error;
  if (wants_mic) {
    // With both sources the microphone channel is labelled "you"; alone it has no label, so its
    // lines carry no prefix.
    make_channel(wants_system ? "you" : "", error);
    if (!error.empty()) return fail("could not start transcription: " + error);
  }
  if (wants_system) {
    make_channel("them", error);
    if (!error.empty()) return fail("could not start transcription: " + error);
  }

  // System audio takes precedence because one stream also carries the microphone; a source word
  // naming neither starts no capture and still reaches READY.
  if (wants_system) {
    if (int status = start_stream()) return status;
  } else if (wants_mic) {
    if (int status = start_engine()) return status;
  }

  output_.emit("READY");
  return 0;
}

int Dictation::start_engine() {
  // The microphone channel is the first one made; capturing the shared pointer keeps it alive
  // while the tap holds the callback.
  std::shared_ptr<Channel> mic = channels_.front();
  engine_ = services_.make_engine();
  if (engine_ == nullptr) return fail("no audio input device");
  AudioFormat input = engine_->input_format(0);
  // The negated test also rejects a NaN rate, which a plain comparison with 0 would let through.
  if (!(input.sample_rate > 0)) return fail("no audio input device");
  engine_->install_tap(0, 4096, input, [mic](const PcmBuffer& buffer) { mic->feed(buffer); });
  engine_->prepare();
  // Set before start, so a failed start still has the destructor stop the engine and remove the
  // tap.
  capturing_ = true;
  if (auto err = engine_->start()) {
    return fail("could not start the microphone: " + err->description);
  }
  return 0;
}

int Dictation::start_stream() {
  const bool wants_mic = cl_.wants_microphone();
  auto content = services_.capture.shareable_content();
  if (content.error || !content.content) {
    return fail("system audio unavailable: " +
                (content.error ? content.error->description : std::string("no content")));
  }
  // The stream is attached to the first display.
  if (content.content->displays.empty()) return fail("no display to attach system audio to");

  StreamConfiguration config;
  if (wants_mic) config.capture_microphone = true;
  // The system channel is the last one made, and the microphone's, when wanted, the first.
  std::shared_ptr<Channel> system = channels_.back();
  std::shared_ptr<Channel> mic = wants_mic ? channels_.front() : nullptr;
  stream_audio_ = std::make_unique<StreamAudio>(system, mic, output_);
  stream_ =
      services_.capture.make_stream(content.content->displays.front(), config, *stream_audio_);
  if (stream_ == nullptr) return fail("system audio unavailable: the stream could not be made");
  if (auto err = stream_->add_output(*stream_audio_, OutputType::audio)) {
    return fail("system audio unavailable: " + err->description);
  }
  if (wants_mic) {
    if (auto err = stream_->add_output(*stream_audio_, OutputType::microphone)) {
      return fail("system audio unavailable: " + err->description);
    }
  }
  if (auto err = stream_->start_capture()) {
    return fail("system audio unavailable: " + err->description);
  }
  // Set only after start succeeds, so the destructor never stops a stream that did not start.
  capturing_ = true;
  return 0;
}

void Dictation::relay_results(std::size_t index, const ResultEvent& event) {
  // Anything arriving after a channel's end or error is dropped.
  if (results_ended_[index]) return;
  Channel& channel = *channels_[index];
  switch (event.kind) {
    case ResultEvent::Kind::result: {
      const std::string& s = event.result.text;
      if (event.result.is_final) {
        // Empty finals are still appended, but only non-empty text restarts the idle timer; empty
        // partials are neither printed nor count as activity.
        channel.transcript().append(s);
        if (!s.empty()) channel.transcript().touch();
      } else if (!s.empty()) {
        const std::string& label = channel.label();
        output_.emit("PARTIAL " + (label.empty() ? std::string() : label + ": ") + s);
        channel.transcript().touch();
      }
      return;
    }
    case ResultEvent::Kind::end:
      results_ended_[index] = true;
      return;
    // An error ends only this channel; the others keep relaying.
    case ResultEvent::Kind::error:
      output_.emit("ERROR " + event.error.description);
      results_ended_[index] = true;
      return;
  }
}

bool Dictation::all_results_ended() const {
  for (bool ended : results_ended_) {
    if (!ended) return false;
  }
  return true;
}

void Dictation::idle_pass() {
  // A pause of 0, a negative value or NaN disables segments, and once shutdown has set
  // idle_cancelled_ no pass sends anything.
  if (!(cl_.pause > 0) || idle_cancelled_) return;
  for (auto& channel : channels_) {
    auto text = channel->transcript().flush_if_idle(cl_.pause);
    if (!text) continue;
    // For the system channel the label comes from the speaker book, so it can change with the
    // pitch estimates.
    std::string who = channel->speaker_label(book_);
    output_.emit("SEGMENT " + (who.empty() ? std::string() : who + ": ") + *text);
  }
}

int Dictation::shutdown() {
  // Passes are atomic, so cancelling here never strands text taken out of a
  // transcript: whatever was not sent as a segment goes into the final line.
  idle_cancelled_ = true;
  if (capturing_) {
    if (stream_) (void)stream_->stop_capture();
    if (engine_) {
      engine_->stop();
      engine_->remove_tap(0);
    }
    capturing_ = false;
  }
  for (auto& channel : channels_) channel->finish();
  // Serves the queue until every channel has reported its end or error, so the results finish
  // posts are in the transcripts before they are joined.
  services_.main_queue.run_until([this] { return all_results_ended(); });

  std::vector<std::string> pieces;
  for (auto& channel : channels_) {
    std::string t = channel->transcript().text();
    // Channels without text are left out; with no text anywhere the line is "FINAL " alone.
    if (t.empty()) continue;
    std::string who = channel->speaker_label(book_);
    pieces.push_back(who.empty() ? t : who + ": " + t);
  }
  output_.emit("FINAL " + join(pieces, " "));
  return 0;
}

int Dictation::run(const std::function<void(std::function<void()>)>& start_stop_reader) {
  if (int status = prepare()) return status;
  EventQueue& queue = services_.main_queue;
  // The stop is posted onto the main queue, so request_stop runs on this thread, never on the
  // reader's.
  start_stop_reader([&queue, this] { queue.post([this] { request_stop(); }); });
  using std::chrono::steady_clock;
  constexpr auto tick = std::chrono::milliseconds(250);
  auto next = steady_clock::now() + tick;
  while (!stop_requested_) {
    // run_until gets the stop as its condition and the next tick as its deadline; a true result
    // leaves the loop without another idle pass.
    if (queue.run_until([this] { return stop_requested_; }, next)) break;
    idle_pass();
    next += tick;
    // A late pass restarts the schedule from now instead of running passes back to back; with next
    // at 1000 ms and now at 1300 ms, next becomes 1550 ms.
    if (auto now = steady_clock::now(); next < now) next = now + tick;
  }
  return shutdown();
}

}  // namespace vorn::dictate
