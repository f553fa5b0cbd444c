/*
 * Converts ICU locales into Locale values. An identifier is canonicalised first, so "en_US.UTF-8"
 * becomes "en-US", and its language is kept only when ICU gives a non-empty one. current() prefers
 * the override string and otherwise uses ICU's default locale.
 */
#include "dictate/icu_locale.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>

namespace vorn::dictate {

namespace {

Locale from_icu(const icu::Locale& l) {
  UErrorCode err = U_ZERO_ERROR;
  std::string tag = l.toLanguageTag<std::string>(err);
  // If the tag cannot be built, "und" is used as the identifier, so every Locale still has one.
  if (U_FAILURE(err)) tag = "und";
  Locale out;
  out.identifier = tag;
  std::string language = l.getLanguage();
  if (!language.empty()) out.language = language;
  return out;
}

}  // namespace

Locale IcuLocaleService::from_identifier(const std::string& identifier) {
  return from_icu(icu::Locale::createCanonical(identifier.c_str()));
}

Locale IcuLocaleService::current() {
  if (current_override_) return from_identifier(*current_override_);
  return from_icu(icu::Locale::getDefault());
}

}  // namespace vorn::dictate
