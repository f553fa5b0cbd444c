/*
 * Picks a Locale from the backend's supported list. match tries exact identifiers first and then
 * languages. resolve_locale tries the preferred identifier, then the current locale, then the
 * first supported entry, and falls back to the current locale when the list is empty.
 */
#include "dictate/locale_select.h"

namespace vorn::dictate {

std::optional<Locale> match(const Locale& target, const std::vector<Locale>& supported) {
  for (const Locale& l : supported) {
    if (l.identifier == target.identifier) return l;
  }
  for (const Locale& l : supported) {
    // optional equality treats two missing languages as equal. With preferred en_AU and supported
    // {de-DE, en-US, en-GB}, no identifier matches, and language "en" picks en-US, the first
    // English entry.
    if (l.language == target.language) return l;
  }
  return std::nullopt;
}

Locale resolve_locale(const std::optional<std::string>& preferred, SpeechBackend& speech,
                      LocaleService& locales) {
  const std::vector<Locale> supported = speech.supported_locales();
  if (preferred && !preferred->empty()) {
    if (auto m = match(locales.from_identifier(*preferred), supported)) return *m;
  }
  Locale current = locales.current();
  if (auto m = match(current, supported)) return *m;
  if (!supported.empty()) return supported.front();
  return current;
}

}  // namespace vorn::dictate
