#include <gtest/gtest.h>

#include "dictate/icu_locale.h"
#include "dictate/locale_select.h"
#include "dictate/testing/fakes.h"

namespace vorn::dictate {
namespace {

TEST(IcuLocale, NormalisesIdentifiersToBcp47) {
  IcuLocaleService icu;
  struct Case {
    const char* in;
    const char* tag;
    std::optional<std::string> language;
  } cases[] = {{"en_US", "en-US", "en"},       {"en-us", "en-US", "en"},
               {"en_US.UTF-8", "en-US", "en"}, {"de_CH", "de-CH", "de"},
               {"", "und", std::nullopt},      {"--pitch", "und-pitch", std::nullopt}};
  for (const auto& c : cases) {
    Locale l = icu.from_identifier(c.in);
    EXPECT_EQ(l.identifier, c.tag) << c.in;
    EXPECT_EQ(l.language, c.language) << c.in;
  }
}

struct ResolveCase {
  std::optional<std::string> preferred;
  const char* current;
  std::vector<Locale> supported;
  const char* want;
};

class ResolveLocale : public ::testing::TestWithParam<ResolveCase> {};

const Locale en_us{"en-US", "en"}, en_gb{"en-GB", "en"}, de_de{"de-DE", "de"}, fr_fr{"fr-FR", "fr"};

TEST_P(ResolveLocale, PicksTheSupportedLocale) {
  const auto& c = GetParam();
  IcuLocaleService icu(c.current);
  testing::ScriptedSpeech speech;
  speech.locales = c.supported;
  EXPECT_EQ(resolve_locale(c.preferred, speech, icu).identifier, c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolveLocale,
                         ::testing::Values(
                             // No preference: the current locale decides.
                             ResolveCase{std::nullopt, "de_DE", {en_us, de_de}, "de-DE"},
                             ResolveCase{"", "de_DE", {en_us, de_de}, "de-DE"},
                             // An exactly supported preference wins over the current locale.
                             ResolveCase{"en-GB", "de_DE", {en_us, en_gb, de_de}, "en-GB"},
                             // Underscore and hyphen name the same locale.
                             ResolveCase{"en_GB", "de_DE", {en_us, en_gb}, "en-GB"},
                             // Supported language, unsupported region: the first of that language.
                             ResolveCase{"en_AU", "de_DE", {de_de, en_us, en_gb}, "en-US"},
                             // No supported language in the preference: the current locale's match.
                             ResolveCase{"ja_JP", "de_AT", {en_us, de_de}, "de-DE"},
                             // Neither: the first supported locale.
                             ResolveCase{"ja_JP", "it_IT", {fr_fr, en_us}, "fr-FR"},
                             // Nothing supported: the current locale itself.
                             ResolveCase{"en_US", "it_IT", {}, "it-IT"},
                             // A POSIX current locale still matches English by language.
                             ResolveCase{std::nullopt, "en_US_POSIX", {en_us}, "en-US"}));

}  // namespace
}  // namespace vorn::dictate
