/*
 * Lists the twelve signs in a fixed order and finds one by its id, ignoring surrounding spaces and
 * letter case.
 */
#include "app/data/models/zodiac_sign.h"

#include <string>

#include "app/core/utils/text.h"

namespace vantrel {

const std::array<ZodiacSign, 12>& ZodiacSign::values() {
  static constexpr std::array<ZodiacSign, 12> signs = {
      aries, taurus,  gemini,      cancer,    leo,      virgo,
      libra, scorpio, sagittarius, capricorn, aquarius, pisces,
  };
  return signs;
}

std::optional<ZodiacSign> ZodiacSign::byId(std::string_view text) {
  // " Leo " becomes "leo" and matches leo. Text that matches no id gives nullopt.
  std::string wanted = text::toLower(text::trim(text));
  for (const auto& sign : values()) {
    if (sign.id == wanted) return sign;
  }
  return std::nullopt;
}

}  // namespace vantrel
