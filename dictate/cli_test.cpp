/*
 * Tests the command-line parser. A pause must be one whole C-locale number, and defaults apply
 * without arguments. --pitch needs a following path and then overrides everything else. The source
 * word is compared after ASCII lower-casing.
 */
#include "dictate/cli.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn::dictate {
namespace {

TEST(ParsePause, ReadsOneWholeCLocaleNumber) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"2", 2},   {"0.75", 0.75}, {"-3", -3}, {"1e1", 10}, {"0x10", 16}, {"", 0},    {" 2", 0},
      {"\t2", 0}, {"2 ", 0},      {"2s", 0},  {"abc", 0},  {"1,5", 0},   {"\n2", 0}, {"+4", 4},
  };
  // A leading space, trailing text or a comma decimal all give 0, while whole strtod forms such as
  // hex, exponents and a leading plus are accepted.
  for (const auto& c : cases) EXPECT_EQ(parse_pause(c.text), c.want) << '"' << c.text << '"';
  // inf and nan are whole strtod numbers as well, so they come through unchanged; nan needs isnan
  // because it never compares equal.
  EXPECT_TRUE(std::isinf(parse_pause("inf")));
  EXPECT_TRUE(std::isnan(parse_pause("nan")));
}

TEST(ParseCommandLine, DefaultsWithoutArguments) {
  CommandLine cl = parse_command_line({});
  EXPECT_FALSE(cl.pitch_path);
  EXPECT_FALSE(cl.locale);
  EXPECT_EQ(cl.pause, 0);
  EXPECT_EQ(cl.source, "mic");
  EXPECT_TRUE(cl.wants_microphone());
  EXPECT_FALSE(cl.wants_system());
}

TEST(ParseCommandLine, PitchNeedsAPathAndIgnoresTheRest) {
  // Everything after the path is left unread.
  CommandLine cl = parse_command_line({"--pitch", "a.wav", "x", "y"});
  ASSERT_TRUE(cl.pitch_path);
  EXPECT_EQ(*cl.pitch_path, "a.wav");

  // Alone it is a locale text, and a dictation of the microphone follows.
  CommandLine alone = parse_command_line({"--pitch"});
  EXPECT_FALSE(alone.pitch_path);
  EXPECT_EQ(alone.locale, "--pitch");
  EXPECT_TRUE(alone.wants_microphone());

  // Case matters.
  EXPECT_FALSE(parse_command_line({"--PITCH", "a.wav"}).pitch_path);
}

TEST(ParseCommandLine, SourceWordsSelectSources) {
  struct Case {
    const char* word;
    bool mic, system;
  } cases[] = {{"mic", true, false},    {"MIC", true, false}, {"system", false, true},
               {"System", false, true}, {"both", true, true}, {"BOTH", true, true},
               {"none", false, false},  {"", false, false},   {" mic", false, false}};
  for (const auto& c : cases) {
    // The fourth argument is ignored, since only three positions are read.
    CommandLine cl = parse_command_line({"en-US", "1.5", c.word, "ignored"});
    EXPECT_EQ(cl.wants_microphone(), c.mic) << c.word;
    EXPECT_EQ(cl.wants_system(), c.system) << c.word;
    EXPECT_EQ(cl.pause, 1.5);
    EXPECT_EQ(cl.locale, "en-US");
  }
  // An empty first argument still counts as a locale and is kept as the empty text.
  EXPECT_EQ(parse_command_line({""}).locale, "");
}

}  // namespace
}  // namespace vorn::dictate
