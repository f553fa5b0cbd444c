// The PulseAudio capture sources against a private daemon: what they deliver,
// on which thread, and what they report when they stop or lose the server.

#include "dictate/pulse_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/testing/test_env.h"
#include "dictate/testing/fixtures.h"
#include "dictate/testing/pulse_daemon.h"

namespace vorn::dictate {
namespace {

using std::chrono::seconds;
using testing::PulseDaemon;

constexpr seconds kWait{10};

// What arrived from a source, as seen from the test's thread.
class Received {
 public:
  Received() {
    // Every entry exists up front, so the test's references stay valid while
    // sources add to them.
    for (auto type : {OutputType::screen, OutputType::audio, OutputType::microphone}) got_[type];
  }
  void add(OutputType type, std::optional<AudioFormat> format, uint32_t frames, float peak) {
    std::lock_guard<std::mutex> hold(lock_);
    if (after_stop_) ++late_;
    Got& g = got_[type];
    ++g.buffers;
    g.formats.insert(format ? format->description() : "none");
    g.frames.insert(frames);
    g.peak = std::max(g.peak, peak);
    threads_.insert(std::this_thread::get_id());
    changed_.notify_all();
  }
  void stopped(const PlatformError& error) {
    std::lock_guard<std::mutex> hold(lock_);
    stops_.push_back(error.description);
    changed_.notify_all();
  }
  // Waits until `done` holds; whether it does.
  bool wait(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kWait, done);
  }
  void mark_stopped() {
    std::lock_guard<std::mutex> hold(lock_);
    after_stop_ = true;
  }

  struct Got {
    int buffers = 0;
    std::set<std::string> formats;
    std::set<uint32_t> frames;
    float peak = 0;
  };
  // Read under the lock by `wait` predicates, or after the source stopped.
  std::map<OutputType, Got> got_;
  std::set<std::thread::id> threads_;
  std::vector<std::string> stops_;
  int late_ = 0;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool after_stop_ = false;
};

float peak_of(const PcmBuffer& buffer) {
  float peak = 0;
  for (uint32_t c = 0; c < buffer.format().channels; ++c) {
    for (uint32_t f = 0; f < buffer.frame_length(); ++f) {
      peak = std::max(peak, std::fabs(buffer.sample(c, f)));
    }
  }
  return peak;
}

class Recorder final : public StreamOutput, public StreamDelegate {
 public:
  explicit Recorder(Received& received) : received_(received) {}
  void did_output(CaptureStream&, const SampleBuffer& buffer, OutputType type) override {
    float peak = 0;
    if (buffer.format && buffer.num_samples > 0) {
      auto pcm = PcmBuffer::make(*buffer.format, static_cast<uint32_t>(buffer.num_samples));
      pcm->set_frame_length(static_cast<uint32_t>(buffer.num_samples));
      if (buffer.copy_pcm_into(*pcm, pcm->frame_length()) == 0) peak = peak_of(*pcm);
    }
    received_.add(type, buffer.format, static_cast<uint32_t>(buffer.num_samples), peak);
  }
  void did_stop(CaptureStream&, const PlatformError& error) override { received_.stopped(error); }

 private:
  Received& received_;
};

class PulseCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto missing = PulseDaemon::missing_program()) {
      GTEST_SKIP() << *missing << " is not installed, so the PulseAudio backend is not tested here "
                   << "(scripts/setup.sh installs it)";
    }
    std::string error;
    daemon_ =
        PulseDaemon::start(dir_ / "pulse", PulseDaemon::Devices::speakers_and_microphone, error);
    ASSERT_NE(daemon_, nullptr) << "the private PulseAudio daemon could not start: " << error;
    std::string var = daemon_->server_variable();
    setenv("PULSE_SERVER", var.substr(var.find('=') + 1).c_str(), 1);
    tone_ = (dir_ / "tone.wav").string();
    ASSERT_TRUE(testing::write_wav(tone_, testing::tone(440, 44100, 13230), 44100, 1));
  }

  // A started stream of the default sink's monitor and of the microphone,
  // both going to `recorder`; null, with a failure, when it cannot start.
  static std::unique_ptr<CaptureStream> start_stream(PulseCaptureKit& kit, Recorder& recorder) {
    auto content = kit.shareable_content();
    if (!content.content || content.content->displays.empty()) {
      ADD_FAILURE() << "no sink to capture";
      return nullptr;
    }
    StreamConfiguration config;
    config.capture_microphone = true;
    auto stream = kit.make_stream(content.content->displays[0], config, recorder);
    if (stream == nullptr) {
      ADD_FAILURE() << "no stream";
      return nullptr;
    }
    EXPECT_EQ(stream->add_output(recorder, OutputType::audio), std::nullopt);
    EXPECT_EQ(stream->add_output(recorder, OutputType::microphone), std::nullopt);
    EXPECT_EQ(stream->start_capture(), std::nullopt);
    return stream;
  }

  // Taps `engine` in `format` while the tone plays into the microphone, until
  // the tone is heard (or the wait ends), then stops it.
  void hear_tone(PulseInputEngine& engine, const AudioFormat& format) {
    engine.install_tap(0, 4096, format, [this](const PcmBuffer& b) {
      received_.add(OutputType::microphone, b.format(), b.frame_length(), peak_of(b));
    });
    engine.prepare();
    ASSERT_EQ(engine.start(), std::nullopt);
    auto err = daemon_->play(PulseDaemon::kMicrophone, tone_, kWait);
    EXPECT_FALSE(err) << *err;
    auto& mic = received_.got_[OutputType::microphone];
    EXPECT_TRUE(received_.wait([&] { return mic.peak > 0.4f; })) << mic.peak;
    engine.stop();
    received_.mark_stopped();
    engine.remove_tap(0);
  }

  std::filesystem::path dir_ = vorn::testing::make_temp_dir("pulse");
  std::unique_ptr<PulseDaemon> daemon_;
  std::string tone_;
  Received received_;
};

TEST_F(PulseCaptureTest, EngineTapsTheDefaultSourceInWholeBuffersUntilStop) {
  PulseInputEngine engine;
  AudioFormat format = engine.input_format(0);
  // The microphone stand-in has the server's default rate and channels.
  EXPECT_EQ(format, (AudioFormat{44100, 2, SampleKind::float32, true}));
  // The tone's amplitude (0.5) shows the samples are read in their real format.
  ASSERT_NO_FATAL_FAILURE(hear_tone(engine, format));
  auto& mic = received_.got_[OutputType::microphone];
  EXPECT_LT(mic.peak, 0.6f);
  EXPECT_THAT(mic.frames, ::testing::ElementsAre(4096u));
  EXPECT_THAT(mic.formats, ::testing::ElementsAre(format.description()));
  EXPECT_EQ(received_.threads_.size(), 1u);
  EXPECT_EQ(received_.threads_.count(std::this_thread::get_id()), 0u);
  EXPECT_EQ(received_.late_, 0);
}

TEST_F(PulseCaptureTest, StreamDeliversBothOutputsOnOneThreadAndStopsQuietly) {
  PulseCaptureKit kit;
  auto content = kit.shareable_content();
  ASSERT_EQ(content.error, std::nullopt);
  // The default sink comes first.
  ASSERT_EQ(content.content->displays.size(), 2u);
  EXPECT_EQ(content.content->displays[0].id, PulseDaemon::kSpeakers);

  StreamConfiguration config;
  config.capture_microphone = true;
  Recorder recorder(received_);
  auto stream = kit.make_stream(content.content->displays[0], config, recorder);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(stream->add_output(recorder, OutputType::audio), std::nullopt);
  ASSERT_EQ(stream->add_output(recorder, OutputType::microphone), std::nullopt);
  ASSERT_EQ(stream->start_capture(), std::nullopt);

  // Sound played into the speakers is heard on the audio output only.
  auto err = daemon_->play(PulseDaemon::kSpeakers, tone_, kWait);
  ASSERT_FALSE(err) << *err;
  auto& audio = received_.got_[OutputType::audio];
  auto& mic = received_.got_[OutputType::microphone];
  EXPECT_TRUE(received_.wait([&] { return audio.peak > 0.4f && mic.buffers > 0; }));
  EXPECT_EQ(stream->stop_capture(), std::nullopt);
  received_.mark_stopped();

  EXPECT_THAT(audio.formats, ::testing::ElementsAre(
                                 AudioFormat{48000, 2, SampleKind::float32, true}.description()));
  EXPECT_THAT(mic.formats, ::testing::ElementsAre(
                               AudioFormat{44100, 2, SampleKind::float32, true}.description()));
  EXPECT_LT(mic.peak, 0.01f);
  EXPECT_EQ(received_.threads_.size(), 1u);
  EXPECT_EQ(received_.threads_.count(std::this_thread::get_id()), 0u);

  // The server going away after a deliberate stop tells nothing; asking the
  // kit again shows the connection has seen it go.
  daemon_->kill_now();
  EXPECT_EQ(kit.shareable_content().error->description, "Connection terminated");
  stream.reset();
  EXPECT_THAT(received_.stops_, ::testing::IsEmpty());
  EXPECT_EQ(received_.late_, 0);
}

TEST_F(PulseCaptureTest, StreamThatLosesItsServerTellsItsDelegateOnce) {
  PulseCaptureKit kit;
  Recorder recorder(received_);
  auto stream = start_stream(kit, recorder);
  ASSERT_NE(stream, nullptr);
  auto& audio = received_.got_[OutputType::audio];
  auto& mic = received_.got_[OutputType::microphone];
  ASSERT_TRUE(received_.wait([&] { return audio.buffers > 0 && mic.buffers > 0; }));

  daemon_->kill_now();
  // Both of its recordings fail; the stream tells it once.
  EXPECT_TRUE(received_.wait([&] { return !received_.stops_.empty(); }));
  EXPECT_EQ(kit.shareable_content().error->description, "Connection terminated");
  EXPECT_EQ(stream->stop_capture(), std::nullopt);
  EXPECT_THAT(received_.stops_, ::testing::ElementsAre("Connection terminated"));
}

// Asked for the recogniser's format, the server converts into it for every
// source, so the helper has nothing left to convert.
TEST_F(PulseCaptureTest, BothSourcesArriveInTheDeliveredFormat) {
  const AudioFormat delivered{16000, 1, SampleKind::int16, true};
  PulseInputEngine engine(AudioFormat{16000, 1, SampleKind::int16, false});
  // Taken as interleaved, which is how the server's frames come.
  ASSERT_EQ(engine.input_format(0), delivered);
  ASSERT_NO_FATAL_FAILURE(hear_tone(engine, delivered));
  auto& mic = received_.got_[OutputType::microphone];
  EXPECT_LT(mic.peak, 0.6f);
  EXPECT_THAT(mic.frames, ::testing::ElementsAre(4096u));
  EXPECT_THAT(mic.formats, ::testing::ElementsAre(delivered.description()));

  PulseCaptureKit kit(delivered);
  Recorder recorder(received_);
  auto stream = start_stream(kit, recorder);
  ASSERT_NE(stream, nullptr);
  auto err = daemon_->play(PulseDaemon::kSpeakers, tone_, kWait);
  ASSERT_FALSE(err) << *err;
  auto& audio = received_.got_[OutputType::audio];
  EXPECT_TRUE(received_.wait([&] { return audio.peak > 0.4f; })) << audio.peak;
  EXPECT_EQ(stream->stop_capture(), std::nullopt);
  EXPECT_LT(audio.peak, 0.6f);
  EXPECT_THAT(audio.formats, ::testing::ElementsAre(delivered.description()));
  EXPECT_THAT(mic.formats, ::testing::ElementsAre(delivered.description()));
}

TEST(PulseCaptureWithoutServer, AnswersAsAMachineWithoutDevices) {
  std::string socket = (vorn::testing::make_temp_dir("none") / "native").string();
  setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  PulseInputEngine engine;
  EXPECT_FALSE(engine.input_format(0).sample_rate > 0);
  EXPECT_EQ(engine.start()->description, "no audio input device");
  PulseCaptureKit kit;
  auto content = kit.shareable_content();
  ASSERT_TRUE(content.error);
  EXPECT_EQ(content.error->description, "Connection refused");
  StreamConfiguration config;
  Received received;
  Recorder recorder(received);
  EXPECT_EQ(kit.make_stream(Display{"sysout"}, config, recorder), nullptr);
}

}  // namespace
}  // namespace vorn::dictate
