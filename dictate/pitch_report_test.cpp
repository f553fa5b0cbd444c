/*
 * Runs report_pitch end to end on WAV files written into a temporary directory, and checks its
 * status and the single line it sends. The cases cover window counts and medians of generated
 * tones, conversion from other rates and channel counts, a rate that cannot be converted, silence,
 * and files that are missing or not audio.
 */
#include "dictate/pitch_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/test_env.h"
#include "dictate/testing/fixtures.h"

namespace vorn::dictate {
namespace {

using ::testing::ElementsAre;
using testing::tone;

class PitchReportTest : public ::testing::Test {
 protected:
  // Writes the samples as a WAV file at `rate` with `channels`, expects the write to succeed, and
  // returns the path.
  std::string wav(const std::string& name, const std::vector<float>& samples, double rate,
                  uint32_t channels = 1) {
    std::string path = (dir / name).string();
    EXPECT_TRUE(testing::write_wav(path, samples, rate, channels));
    return path;
  }
  // Runs the report into a fresh RecordingOutput, checks the returned status, and gives back the
  // lines it sent.
  std::vector<std::string> report(const std::string& path, int want_status = 0) {
    RecordingOutput out;
    EXPECT_EQ(report_pitch(path, out), want_status);
    return out.lines();
  }
  std::filesystem::path dir = vorn::testing::make_temp_dir("pitch");
};

// 8192 / 2048 = 4 and 7808 / 2048 = 3 with 1664 left over; every window of the 200 Hz tone is
// voiced.
TEST_F(PitchReportTest, OneSecondToneGivesSevenWindowsAtItsPitch) {
  // Passes of 8192 and 7808 frames: four and three windows.
  EXPECT_THAT(report(wav("tone.wav", tone(200, 16000, 16000), 16000)),
              ElementsAre("PITCH windows=7 median=200"));
}

TEST_F(PitchReportTest, MedianIsTheUpperMiddleTruncated) {
  std::vector<float> s;
  for (double hz : {100.0, 160.0, 200.0}) {
    auto t = tone(hz, 16000, 16000);
    s.insert(s.end(), t.begin(), t.end());
  }
  auto lines = report(wav("three.wav", s, 16000));
  ASSERT_EQ(lines.size(), 1u);
  // 48000 frames allow at most 23 windows, five passes of four and a last pass of 7040 frames with
  // three, so the count may range from 20 to 23. The upper middle of the sorted pitches falls in
  // the 160 Hz second.
  EXPECT_THAT(lines[0], ::testing::MatchesRegex("PITCH windows=2[0-3] median=160"));

  // 16000 / 107 = 149.53 Hz is reported as 149.
  EXPECT_THAT(report(wav("lag107.wav", tone(16000.0 / 107, 16000, 16000), 16000)),
              ElementsAre("PITCH windows=7 median=149"));
}

TEST_F(PitchReportTest, OtherRatesAndChannelsAreConverted) {
  auto mono = tone(200, 44100, 44100);
  std::vector<float> stereo;
  for (float v : mono) stereo.insert(stereo.end(), {v, v});
  auto lines = report(wav("stereo.wav", stereo, 44100, 2));
  ASSERT_EQ(lines.size(), 1u);
  // Each 8192-frame input pass at 44.1 kHz converts to roughly 2970 frames, enough for one window,
  // and the last pass of 3140 frames to none. Hence four or five windows, and a median of 199 or
  // 200.
  EXPECT_THAT(lines[0], ::testing::MatchesRegex("PITCH windows=[45] median=(199|200)"));
}

TEST_F(PitchReportTest, RateTooFarFromSixteenKilohertzCannotBeConverted) {
  // No converter can be made for a 40 Hz source, so the report fails before any reading.
  EXPECT_THAT(report(wav("slow.wav", std::vector<float>(400, 0.5f), 40), 1),
              ElementsAre("ERROR cannot convert"));
}

TEST_F(PitchReportTest, SilenceGivesNone) {
  EXPECT_THAT(report(wav("silence.wav", std::vector<float>(16000, 0.0f), 16000)),
              ElementsAre("PITCH none"));
}

TEST_F(PitchReportTest, UnreadableFilesGiveTheCannotReadLine) {
  std::string missing = (dir / "no such\nfile.wav").string();
  // The line feed in the path comes out as a space, because emit replaces line feeds.
  EXPECT_THAT(report(missing, 1),
              ElementsAre("ERROR cannot read " + dir.string() + "/no such file.wav"));
  std::string text = vorn::testing::write_file(dir / "text.wav", "hello").string();
  // An existing file that does not open as audio also gives the cannot-read line.
  EXPECT_THAT(report(text, 1), ElementsAre("ERROR cannot read " + text));
}

}  // namespace
}  // namespace vorn::dictate
