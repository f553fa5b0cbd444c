#pragma once
// Locale values from ICU: identifiers normalised to BCP-47, and the current
// locale from the environment (LANG, LC_ALL and friends).

#include <optional>
#include <string>

#include "dictate/speech.h"

namespace vorn::dictate {

class IcuLocaleService final : public LocaleService {
 public:
  // `current_override` replaces the environment's locale (tests).
  explicit IcuLocaleService(std::optional<std::string> current_override = std::nullopt)
      : current_override_(std::move(current_override)) {}
  Locale from_identifier(const std::string& identifier) override;
  Locale current() override;

 private:
  std::optional<std::string> current_override_;
};

}  // namespace vorn::dictate
