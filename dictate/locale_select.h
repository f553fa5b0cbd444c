#pragma once
// Choosing the locale a run transcribes in.

#include <optional>
#include <string>
#include <vector>

#include "dictate/speech.h"

namespace vorn::dictate {

// The first of `supported` with `target`'s exact identifier, else the first
// with its language (two missing languages count as equal), else none.
[[nodiscard]] std::optional<Locale> match(const Locale& target,
                                          const std::vector<Locale>& supported);

// The supported locale for `preferred` (none or empty: no preference), else
// for the current locale, else the first supported one; the current locale
// when nothing is supported.
[[nodiscard]] Locale resolve_locale(const std::optional<std::string>& preferred,
                                    SpeechBackend& speech, LocaleService& locales);

}  // namespace vorn::dictate
