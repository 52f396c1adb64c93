#pragma once
#include <cstdint>
#include <string>

namespace vantrel {

// An sRGB colour with alpha, written the way the stylesheet needs it.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0;
  double a = 1.0;

  static constexpr Rgba hex(std::uint32_t rgb, double alpha = 1.0) {
    return Rgba{static_cast<std::uint8_t>((rgb >> 16) & 0xFF),
                static_cast<std::uint8_t>((rgb >> 8) & 0xFF), static_cast<std::uint8_t>(rgb & 0xFF),
                alpha};
  }
  Rgba withAlpha(double alpha) const { return Rgba{r, g, b, alpha}; }
  // "#rrggbb" when opaque, "rgba(r,g,b,a)" otherwise.
  std::string css() const;
  bool operator==(const Rgba&) const = default;
};

struct TextStyle {
  Rgba color;
  int size = 14;
  int weight = 400;
  bool operator==(const TextStyle&) const = default;
};

enum class ThemeMode { dark, light };

// The colour and type tokens of one theme. Every screen draws from these, through the generated
// stylesheet's named colours and classes, never from literals of its own.
struct AppTheme {
  ThemeMode mode = ThemeMode::dark;
  Rgba pageBackground;
  Rgba primary, onPrimary;
  Rgba secondary, onSecondary;
  Rgba error, onError;
  Rgba surface, onSurface;
  Rgba background, onBackground;
  Rgba navBackground, navSelected, navUnselected;
  TextStyle headlineMedium, bodyLarge, bodyMedium;
  // Placeholder shimmer: base and highlight.
  Rgba shimmerBase, shimmerHighlight;

  static constexpr Rgba kAccent = Rgba::hex(0x6322E0);
  static constexpr Rgba kAccentSecond = Rgba::hex(0x7B91F8);

  static const AppTheme& dark();
  static const AppTheme& light();
  static const AppTheme& of(ThemeMode mode) { return mode == ThemeMode::dark ? dark() : light(); }

  // The theme's named colours ("@define-color vt_… …;") followed by the shared rules that use them.
  // Loading this one stylesheet at application priority styles every page.
  std::string toCss() const;

  bool operator==(const AppTheme&) const = default;
};

// How long a switch between the two themes takes to settle on screen.
inline constexpr int kThemeTransitionMs = 200;

}  // namespace vantrel
