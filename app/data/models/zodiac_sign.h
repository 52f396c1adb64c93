#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace vantrel {

// A sign of the zodiac: the id horoscope segments use as their subcategory, and its symbol.
struct ZodiacSign {
  std::string_view id;
  std::string_view symbol;

  static const ZodiacSign aries, taurus, gemini, cancer, leo, virgo, libra, scorpio, sagittarius,
      capricorn, aquarius, pisces;

  // The twelve signs from aries to pisces.
  static const std::array<ZodiacSign, 12>& values();
  // The sign whose id equals the text trimmed and lower-cased.
  static std::optional<ZodiacSign> byId(std::string_view text);

  bool operator==(const ZodiacSign&) const = default;
};

inline constexpr ZodiacSign ZodiacSign::aries{"aries", "\u2648"};
inline constexpr ZodiacSign ZodiacSign::taurus{"taurus", "\u2649"};
inline constexpr ZodiacSign ZodiacSign::gemini{"gemini", "\u264A"};
inline constexpr ZodiacSign ZodiacSign::cancer{"cancer", "\u264B"};
inline constexpr ZodiacSign ZodiacSign::leo{"leo", "\u264C"};
inline constexpr ZodiacSign ZodiacSign::virgo{"virgo", "\u264D"};
inline constexpr ZodiacSign ZodiacSign::libra{"libra", "\u264E"};
inline constexpr ZodiacSign ZodiacSign::scorpio{"scorpio", "\u264F"};
inline constexpr ZodiacSign ZodiacSign::sagittarius{"sagittarius", "\u2650"};
inline constexpr ZodiacSign ZodiacSign::capricorn{"capricorn", "\u2651"};
inline constexpr ZodiacSign ZodiacSign::aquarius{"aquarius", "\u2652"};
inline constexpr ZodiacSign ZodiacSign::pisces{"pisces", "\u2653"};

}  // namespace vantrel
