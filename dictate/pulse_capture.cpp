#include "dictate/pulse_capture.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>

#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorn::dictate {
namespace pulse {
namespace {

// How long the server gets to answer a connection or a request. A local
// server answers in milliseconds; this only bounds a server that hangs.
constexpr std::chrono::milliseconds kAnswerTimeout{5000};
// Audio comes in pieces of about this length.
constexpr pa_usec_t kFragment = 85 * PA_USEC_PER_MSEC;

std::optional<pa_sample_format_t> sample_format(SampleKind kind) {
  switch (kind) {
    case SampleKind::float32:
      return PA_SAMPLE_FLOAT32NE;
    case SampleKind::int16:
      return PA_SAMPLE_S16NE;
    case SampleKind::int32:
      return PA_SAMPLE_S32NE;
  }
  return std::nullopt;
}

// The server's sample format for audio in `format`, when the server can deliver it.
std::optional<pa_sample_spec> sample_format_for(const AudioFormat& format) {
  auto sf = sample_format(format.kind);
  if (!sf || !format.is_valid() || format.sample_rate > PA_RATE_MAX ||
      format.channels > PA_CHANNELS_MAX) {
    return std::nullopt;
  }
  pa_sample_spec sample_format{*sf, static_cast<uint32_t>(std::lround(format.sample_rate)),
                               static_cast<uint8_t>(format.channels)};
  if (!pa_sample_spec_valid(&sample_format)) return std::nullopt;
  return sample_format;
}

// Audio of a source comes in `delivered` when given (the server converts into
// it), else in `own`; always interleaved, as the server's frames are.
AudioFormat recorded_format(const std::optional<AudioFormat>& delivered, AudioFormat own) {
  AudioFormat format = delivered.value_or(own);
  format.interleaved = true;
  return format;
}

// A source's own rate and channels, as 32-bit floats.
AudioFormat own_format(const pa_sample_spec& sample_format) {
  return AudioFormat{static_cast<double>(sample_format.rate), sample_format.channels,
                     SampleKind::float32, true};
}

}  // namespace

// A thread that runs posted work one piece at a time, in order.
class SerialThread {
 public:
  explicit SerialThread(const char* name) : thread_([this] { serve(); }) {
    pthread_setname_np(thread_.native_handle(), name);
  }
  ~SerialThread() { finish(); }
  SerialThread(const SerialThread&) = delete;
  SerialThread& operator=(const SerialThread&) = delete;

  // Dropped once `finish` has begun.
  void post(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (closing_) return;
      work_.push_back(std::move(work));
    }
    ready_.notify_one();
  }

  // Runs what was posted before, then ends the thread; returns once it has ended.
  void finish() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      closing_ = true;
    }
    ready_.notify_one();
    // Work that finishes its own thread only asks it to end.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      ready_.wait(hold, [this] { return closing_ || !work_.empty(); });
      if (work_.empty()) return;
      auto work = std::move(work_.front());
      work_.pop_front();
      hold.unlock();
      work();
      hold.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> work_;
  bool closing_ = false;
  std::thread thread_;  // last: it starts serving at once
};

// One connection to the server, with its main-loop thread. Everything that
// touches the connection or its streams holds its lock (`Lock`); callbacks of
// the library run on the main-loop thread with the lock held.
class Session {
 public:
  // Connects to the server the client library finds, never starting one.
  // Null with the server's error text (e.g. "Connection refused") otherwise.
  static std::shared_ptr<Session> connect(std::string& error);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  class Lock {
   public:
    explicit Lock(Session& s) : loop_(s.loop_) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  [[nodiscard]] pa_context* context() { return context_; }
  // Wakes a thread waiting in `wait_until`; from callbacks.
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }
  // The lock held: waits until `done()` or the time-out. Returns `done()`.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // The lock held: waits for `op` (dropping it); whether it completed.
  bool complete(pa_operation* op);
  // The text of the connection's last error; once the connection has ended,
  // why it ended (later requests only fail for want of it).
  [[nodiscard]] std::string error_text() {
    return failure_ ? *failure_ : pa_strerror(pa_context_errno(context_));
  }

  // The lock held, for the queries below: none when the server does not answer.
  struct Defaults {
    std::string sink, source;
  };
  [[nodiscard]] std::optional<Defaults> defaults();
  struct Sink {
    std::string name, monitor;
  };
  [[nodiscard]] std::optional<std::vector<Sink>> sinks();
  struct Source {
    pa_sample_spec sample_format;
    bool is_monitor;
  };
  [[nodiscard]] std::optional<Source> source(const std::string& name);

 private:
  Session() = default;

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::optional<std::string> failure_;  // under the lock
};

std::shared_ptr<Session> Session::connect(std::string& error) {
  std::shared_ptr<Session> s(new Session());
  s->loop_ = pa_threaded_mainloop_new();
  if (s->loop_ == nullptr) {
    error = "the sound server's main loop could not be made";
    return nullptr;
  }
  pa_threaded_mainloop_set_name(s->loop_, "vorn.pulse");
  s->context_ = pa_context_new(pa_threaded_mainloop_get_api(s->loop_), "vorn-dictate");
  if (s->context_ == nullptr) {
    error = "the sound server's context could not be made";
    return nullptr;
  }
  pa_context_set_state_callback(
      s->context_,
      [](pa_context* c, void* self) {
        auto* session = static_cast<Session*>(self);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) && !session->failure_) {
          session->failure_ = pa_strerror(pa_context_errno(c));
        }
        session->signal();
      },
      s.get());
  if (pa_threaded_mainloop_start(s->loop_) < 0) {
    error = "the sound server's main loop could not be started";
    return nullptr;
  }
  bool ready = false;
  {
    Lock hold(*s);
    if (pa_context_connect(s->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      error = s->error_text();
    } else {
      pa_context* c = s->context_;
      bool settled = s->wait_until(
          [c] {
            pa_context_state_t st = pa_context_get_state(c);
            return st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st);
          },
          kAnswerTimeout);
      ready = pa_context_get_state(c) == PA_CONTEXT_READY;
      if (!ready) error = settled ? s->error_text() : pa_strerror(PA_ERR_TIMEOUT);
    }
  }
  if (!ready) return nullptr;  // the session goes with the lock released
  return s;
}

Session::~Session() {
  if (loop_ != nullptr && context_ != nullptr) {
    Lock hold(*this);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
  }
  if (loop_ != nullptr) pa_threaded_mainloop_stop(loop_);
  if (context_ != nullptr) pa_context_unref(context_);
  if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
}

bool Session::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  if (done()) return true;
  struct Alarm {
    Session* session;
    bool rung = false;
  } alarm{this};
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  timeval when{};
  pa_gettimeofday(&when);
  pa_timeval_add(&when, static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC);
  pa_time_event* event = api->time_new(
      api, &when,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* a) {
        auto* fired = static_cast<Alarm*>(a);
        fired->rung = true;
        fired->session->signal();
      },
      &alarm);
  while (!done() && !alarm.rung) pa_threaded_mainloop_wait(loop_);
  api->time_free(event);
  return done();
}

bool Session::complete(pa_operation* op) {
  if (op == nullptr) return false;
  wait_until([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, kAnswerTimeout);
  // Cancelling stops the callback from running after the caller's data is gone.
  if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
  bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
  pa_operation_unref(op);
  return done;
}

std::optional<Session::Defaults> Session::defaults() {
  struct Answer {
    Session* session;
    std::optional<Defaults> defaults;
  } answer{this, std::nullopt};
  pa_operation* op = pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* info, void* a) {
        auto* out = static_cast<Answer*>(a);
        if (info != nullptr) {
          out->defaults = Defaults{info->default_sink_name ? info->default_sink_name : "",
                                   info->default_source_name ? info->default_source_name : ""};
        }
        out->session->signal();
      },
      &answer);
  if (!complete(op)) return std::nullopt;
  return answer.defaults;
}

std::optional<std::vector<Session::Sink>> Session::sinks() {
  struct Answer {
    Session* session;
    std::vector<Sink> sinks;
  } answer{this, {}};
  pa_operation* op = pa_context_get_sink_info_list(
      context_,
      [](pa_context*, const pa_sink_info* info, int eol, void* a) {
        auto* out = static_cast<Answer*>(a);
        if (eol == 0 && info != nullptr && info->name != nullptr) {
          out->sinks.push_back(
              Sink{info->name, info->monitor_source_name ? info->monitor_source_name : ""});
        }
        if (eol != 0) out->session->signal();
      },
      &answer);
  if (!complete(op)) return std::nullopt;
  return answer.sinks;
}

std::optional<Session::Source> Session::source(const std::string& name) {
  struct Answer {
    Session* session;
    std::optional<Source> source;
  } answer{this, std::nullopt};
  pa_operation* op = pa_context_get_source_info_by_name(
      context_, name.c_str(),
      [](pa_context*, const pa_source_info* info, int eol, void* a) {
        auto* out = static_cast<Answer*>(a);
        if (eol == 0 && info != nullptr) {
          out->source = Source{info->sample_spec, info->monitor_of_sink != PA_INVALID_INDEX};
        }
        if (eol != 0) out->session->signal();
      },
      &answer);
  if (!complete(op)) return std::nullopt;
  return answer.source;
}

// One record stream of a session. Every call holds the session's lock; the
// handlers run on the main-loop thread with the lock held.
class Recorder {
 public:
  // Whole frames of audio in the recorder's sample format.
  using Data = std::function<void(const unsigned char* bytes, std::size_t size)>;
  // The stream failed after it had started (the server went away, or dropped it).
  using Failed = std::function<void(const std::string& error)>;

  Recorder(Session& session, const pa_sample_spec& sample_format, Data data, Failed failed)
      : session_(session),
        sample_format_(sample_format),
        data_(std::move(data)),
        failed_(std::move(failed)) {}
  ~Recorder() { assert(stream_ == nullptr); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Records `device`, waiting until the server has answered; its error otherwise.
  [[nodiscard]] std::optional<std::string> start(const std::string& device);
  // No handler runs after this returns.
  void stop();

 private:
  static void on_state(pa_stream* s, void* self);
  static void on_read(pa_stream* s, std::size_t, void* self);

  Session& session_;
  pa_sample_spec sample_format_;
  Data data_;
  Failed failed_;
  pa_stream* stream_ = nullptr;
  bool running_ = false;
  std::vector<unsigned char> partial_;  // bytes short of a whole frame
};

std::optional<std::string> Recorder::start(const std::string& device) {
  assert(stream_ == nullptr);
  stream_ = pa_stream_new(session_.context(), "vorn-dictate capture", &sample_format_, nullptr);
  if (stream_ == nullptr) return session_.error_text();
  pa_stream_set_state_callback(stream_, on_state, this);
  pa_stream_set_read_callback(stream_, on_read, this);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragment, &sample_format_));
  std::optional<std::string> error;
  if (pa_stream_connect_record(stream_, device.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
    error = session_.error_text();
  } else {
    pa_stream* s = stream_;
    bool settled = session_.wait_until(
        [s] {
          pa_stream_state_t st = pa_stream_get_state(s);
          return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
        },
        kAnswerTimeout);
    if (pa_stream_get_state(s) != PA_STREAM_READY) {
      error = settled ? session_.error_text() : pa_strerror(PA_ERR_TIMEOUT);
    }
  }
  if (error) {
    stop();
    return error;
  }
  running_ = true;
  return std::nullopt;
}

void Recorder::stop() {
  running_ = false;
  if (stream_ == nullptr) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void Recorder::on_state(pa_stream* s, void* self) {
  auto* r = static_cast<Recorder*>(self);
  pa_stream_state_t st = pa_stream_get_state(s);
  r->session_.signal();
  if (st == PA_STREAM_FAILED && r->running_) {
    r->running_ = false;
    r->failed_(r->session_.error_text());
  }
}

void Recorder::on_read(pa_stream* s, std::size_t, void* self) {
  auto* r = static_cast<Recorder*>(self);
  const std::size_t frame = pa_frame_size(&r->sample_format_);
  while (pa_stream_readable_size(s) > 0) {
    const void* data = nullptr;
    std::size_t size = 0;
    if (pa_stream_peek(s, &data, &size) < 0 || size == 0) break;
    // A hole (no data for `size` bytes) is skipped: the recogniser sees the
    // speech on either side joined, as if nothing was lost.
    if (data != nullptr && r->running_) {
      auto* bytes = static_cast<const unsigned char*>(data);
      if (r->partial_.empty() && size % frame == 0) {
        r->data_(bytes, size);
      } else {
        r->partial_.insert(r->partial_.end(), bytes, bytes + size);
        std::size_t whole = r->partial_.size() - r->partial_.size() % frame;
        if (whole > 0) r->data_(r->partial_.data(), whole);
        r->partial_.erase(r->partial_.begin(), r->partial_.begin() + static_cast<long>(whole));
      }
    }
    pa_stream_drop(s);
  }
}

}  // namespace pulse

// ---- The microphone engine ----

struct PulseInputEngine::State {
  std::optional<AudioFormat> delivered;
  std::shared_ptr<pulse::Session> session;
  std::string source;  // the default source when the format was asked for
  uint32_t buffer_size = 0;
  AudioFormat format;
  Tap tap;
  std::unique_ptr<pulse::Recorder> recorder;
  std::unique_ptr<pulse::SerialThread> thread;
  std::vector<unsigned char> pending;  // interleaved frames short of a buffer

  // Main-loop thread: hands on every whole buffer of `pending`.
  void collect(const unsigned char* bytes, std::size_t size);
  void stop();
};

void PulseInputEngine::State::collect(const unsigned char* bytes, std::size_t size) {
  pending.insert(pending.end(), bytes, bytes + size);
  const std::size_t bps = bytes_per_sample(format.kind);
  const std::size_t frame = bps * format.channels;
  const std::size_t chunk = frame * buffer_size;
  std::size_t used = 0;
  for (; pending.size() - used >= chunk; used += chunk) {
    std::shared_ptr<PcmBuffer> buffer = PcmBuffer::make(format, buffer_size);
    if (buffer == nullptr) break;
    buffer->set_frame_length(buffer_size);
    const unsigned char* from = pending.data() + used;
    if (format.interleaved) {
      std::memcpy(buffer->channel_bytes(0), from, chunk);
    } else {
      for (uint32_t c = 0; c < format.channels; ++c) {
        unsigned char* to = buffer->channel_bytes(c);
        for (uint32_t f = 0; f < buffer_size; ++f) {
          std::memcpy(to + f * bps, from + f * frame + c * bps, bps);
        }
      }
    }
    thread->post([this, buffer] {
      if (tap) tap(*buffer);
    });
  }
  pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
}

void PulseInputEngine::State::stop() {
  if (recorder) {
    pulse::Session::Lock hold(*session);
    recorder->stop();
  }
  if (thread) thread->finish();
  recorder.reset();
  thread.reset();
  pending.clear();
}

PulseInputEngine::PulseInputEngine(std::optional<AudioFormat> delivered)
    : state_(std::make_unique<State>()) {
  state_->delivered = delivered;
}

PulseInputEngine::~PulseInputEngine() {
  state_->stop();
}

AudioFormat PulseInputEngine::input_format(int) {
  if (state_->session == nullptr) {
    std::string error;
    state_->session = pulse::Session::connect(error);
    if (state_->session == nullptr) return AudioFormat{};
  }
  pulse::Session::Lock hold(*state_->session);
  auto defaults = state_->session->defaults();
  if (!defaults || defaults->source.empty()) return AudioFormat{};
  auto source = state_->session->source(defaults->source);
  // A sink's monitor offered as the default source is the desktop's sound,
  // not a microphone.
  if (!source || source->is_monitor) return AudioFormat{};
  state_->source = defaults->source;
  return pulse::recorded_format(state_->delivered, pulse::own_format(source->sample_format));
}

void PulseInputEngine::install_tap(int, uint32_t buffer_size, const AudioFormat& format, Tap tap) {
  state_->buffer_size = buffer_size;
  state_->format = format;
  state_->tap = std::move(tap);
}

std::optional<PlatformError> PulseInputEngine::start() {
  State& s = *state_;
  if (s.recorder) return PlatformError{"the microphone is already running"};
  if (s.session == nullptr || s.source.empty()) return PlatformError{"no audio input device"};
  auto sample_format = pulse::sample_format_for(s.format);
  // A tap size no buffer can hold would only pile audio up.
  if (!sample_format || PcmBuffer::make(s.format, s.buffer_size) == nullptr) {
    return PlatformError{pa_strerror(PA_ERR_INVALID)};
  }
  s.thread = std::make_unique<pulse::SerialThread>("vorn.mic.tap");
  s.recorder = std::make_unique<pulse::Recorder>(
      *s.session, *sample_format,
      [&s](const unsigned char* bytes, std::size_t size) { s.collect(bytes, size); },
      // Nothing tells the run of a microphone that goes away: it falls silent.
      [](const std::string&) {});
  std::optional<std::string> error;
  {
    pulse::Session::Lock hold(*s.session);
    error = s.recorder->start(s.source);
  }
  if (error) {
    s.stop();
    return PlatformError{*error};
  }
  return std::nullopt;
}

void PulseInputEngine::stop() {
  state_->stop();
}

void PulseInputEngine::remove_tap(int) {
  state_->tap = nullptr;
}

// ---- The capture stream ----

namespace {

class PulseStream final : public CaptureStream {
 public:
  PulseStream(std::shared_ptr<pulse::Session> session, Display display,
              const StreamConfiguration& config, std::optional<AudioFormat> delivered,
              StreamDelegate& delegate)
      : session_(std::move(session)),
        display_(std::move(display)),
        config_(config),
        delivered_(delivered),
        delegate_(delegate) {}
  ~PulseStream() override { (void)stop_capture(); }

  std::optional<PlatformError> add_output(StreamOutput& output, OutputType type) override {
    if (thread_) return PlatformError{"the capture is already running"};
    outputs_.emplace_back(type, &output);
    return std::nullopt;
  }
  std::optional<PlatformError> start_capture() override;
  std::optional<PlatformError> stop_capture() override;

 private:
  [[nodiscard]] bool has_output(OutputType type) const {
    for (const auto& [t, o] : outputs_) {
      if (t == type) return true;
    }
    return false;
  }
  // Main-loop thread: queues `size` bytes of whole frames for the outputs of `type`.
  void queue(OutputType type, const AudioFormat& format, const unsigned char* bytes,
             std::size_t size);
  // Main-loop thread: the first failure of either recorder goes to the delegate.
  void failed(const std::string& error);
  std::optional<std::string> start_recorders();
  void stop_recorders();

  std::shared_ptr<pulse::Session> session_;
  Display display_;
  StreamConfiguration config_;
  std::optional<AudioFormat> delivered_;
  StreamDelegate& delegate_;
  std::vector<std::pair<OutputType, StreamOutput*>> outputs_;
  std::atomic<bool> stopping_ = false;
  bool failure_reported_ = false;  // under the session's lock
  std::unique_ptr<pulse::SerialThread> thread_;
  std::vector<std::unique_ptr<pulse::Recorder>> recorders_;
};

void PulseStream::queue(OutputType type, const AudioFormat& format, const unsigned char* bytes,
                        std::size_t size) {
  auto buffer = std::make_shared<SampleBuffer>();
  buffer->format = format;
  buffer->num_samples =
      static_cast<int64_t>(size / (bytes_per_sample(format.kind) * format.channels));
  buffer->data.assign(bytes, bytes + size);
  thread_->post([this, type, buffer] {
    for (const auto& [t, output] : outputs_) {
      if (t == type) output->did_output(*this, *buffer, type);
    }
  });
}

void PulseStream::failed(const std::string& error) {
  if (failure_reported_) return;
  failure_reported_ = true;
  // After the buffers that came before it, and never once a stop has begun.
  thread_->post([this, error] {
    if (!stopping_) delegate_.did_stop(*this, PlatformError{error});
  });
}

std::optional<std::string> PulseStream::start_recorders() {
  pulse::Session::Lock hold(*session_);
  auto sinks = session_->sinks();
  if (!sinks) return session_->error_text();
  std::string monitor;
  for (const auto& sink : *sinks) {
    if (sink.name == display_.id) monitor = sink.monitor;
  }
  if (monitor.empty()) return std::string(pa_strerror(PA_ERR_NOENTITY));

  struct Wanted {
    OutputType type;
    std::string device;
    AudioFormat format;
  };
  std::vector<Wanted> wanted;
  // The helper plays no sound of its own, so excluding it leaves nothing to do.
  if (config_.captures_audio && has_output(OutputType::audio)) {
    wanted.push_back(
        {OutputType::audio, monitor,
         pulse::recorded_format(delivered_, AudioFormat{config_.sample_rate, config_.channel_count,
                                                        SampleKind::float32, true})});
  }
  if (config_.capture_microphone.value_or(false) && has_output(OutputType::microphone)) {
    auto defaults = session_->defaults();
    if (!defaults) return session_->error_text();
    auto source = defaults->source.empty() ? std::nullopt : session_->source(defaults->source);
    if (!source || source->is_monitor) return std::string("no audio input device");
    wanted.push_back(
        {OutputType::microphone, defaults->source,
         pulse::recorded_format(delivered_, pulse::own_format(source->sample_format))});
  }
  for (const auto& w : wanted) {
    auto sample_format = pulse::sample_format_for(w.format);
    if (!sample_format) return std::string(pa_strerror(PA_ERR_INVALID));
    auto recorder = std::make_unique<pulse::Recorder>(
        *session_, *sample_format,
        [this, type = w.type, format = w.format](const unsigned char* bytes, std::size_t size) {
          queue(type, format, bytes, size);
        },
        [this](const std::string& error) { failed(error); });
    auto error = recorder->start(w.device);
    if (error) return error;
    recorders_.push_back(std::move(recorder));
  }
  return std::nullopt;
}

void PulseStream::stop_recorders() {
  pulse::Session::Lock hold(*session_);
  for (auto& r : recorders_) r->stop();
}

std::optional<PlatformError> PulseStream::start_capture() {
  if (thread_) return PlatformError{"the capture is already running"};
  stopping_ = false;
  failure_reported_ = false;
  thread_ = std::make_unique<pulse::SerialThread>("vorn.audio");
  if (auto error = start_recorders()) {
    stop_recorders();
    recorders_.clear();
    thread_->finish();
    thread_.reset();
    return PlatformError{*error};
  }
  return std::nullopt;
}

std::optional<PlatformError> PulseStream::stop_capture() {
  if (!thread_) return std::nullopt;
  stopping_ = true;
  stop_recorders();
  // Buffers already queued still reach the outputs before this returns.
  thread_->finish();
  recorders_.clear();
  thread_.reset();
  return std::nullopt;
}

}  // namespace

PulseCaptureKit::PulseCaptureKit(std::optional<AudioFormat> delivered) : delivered_(delivered) {}
PulseCaptureKit::~PulseCaptureKit() = default;

CaptureKit::Content PulseCaptureKit::shareable_content() {
  if (session_ == nullptr) {
    std::string error;
    session_ = pulse::Session::connect(error);
    if (session_ == nullptr) return Content{std::nullopt, PlatformError{error}};
  }
  pulse::Session::Lock hold(*session_);
  auto defaults = session_->defaults();
  auto sinks = session_->sinks();
  if (!defaults || !sinks) return Content{std::nullopt, PlatformError{session_->error_text()}};
  ShareableContent content;
  for (const auto& sink : *sinks) {
    Display d{sink.name};
    if (sink.name == defaults->sink) {
      content.displays.insert(content.displays.begin(), d);
    } else {
      content.displays.push_back(d);
    }
  }
  return Content{content, std::nullopt};
}

std::unique_ptr<CaptureStream> PulseCaptureKit::make_stream(
    const Display& display, const StreamConfiguration& configuration, StreamDelegate& delegate) {
  if (session_ == nullptr) {
    std::string error;
    session_ = pulse::Session::connect(error);
    if (session_ == nullptr) return nullptr;
  }
  return std::make_unique<PulseStream>(session_, display, configuration, delivered_, delegate);
}

}  // namespace vorn::dictate
