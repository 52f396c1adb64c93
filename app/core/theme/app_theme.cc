/*
 * Defines the app's dark and light palettes and turns either one into a complete GTK stylesheet.
 * Each palette is a plain AppTheme value filled field by field by makeDark or makeLight and kept
 * in a function-local static by dark() or light(). toCss writes the palette as @define-color
 * lines, then appends the shared rules with their typography placeholders filled from the theme's
 * text styles, then a glass fill that differs by mode. The shared rules name colours rather than
 * hold them, so one rule set serves both themes, and only the definitions and the glass fill
 * change between them.
 */
#include "app/core/theme/app_theme.h"

#include <fmt/format.h>

namespace vantrel {

// Opaque colours print as six hex digits and translucent ones as rgba() with alpha as a fraction,
// because GTK CSS accepts both. For example, channels 26,26,26 with alpha 1 give "#1a1a1a", and
// channels 255,255,255 with alpha 0.10 give "rgba(255,255,255,0.1)".
std::string Rgba::css() const {
  // The check is a >= 1.0, so an alpha above 1 also takes this branch and drops the alpha. {:02x}
  // pads each channel to two lowercase digits, e.g. 8 becomes "08", and gives exactly six digits
  // in total only while every channel lies in 0 to 255.
  if (a >= 1.0) return fmt::format("#{:02x}{:02x}{:02x}", r, g, b);
  // {:.3g} keeps at most three significant digits and drops trailing zeros: 0.35 prints as "0.35",
  // 0.10 as "0.1", 0.125 as "0.125" and 0.1234 as "0.123".
  return fmt::format("rgba({},{},{},{:.3g})", r, g, b, a);
}

namespace {

// Both constants are constexpr, so Rgba::hex has to be usable at compile time; both palettes share
// them.
constexpr Rgba kBlack = Rgba::hex(0x000000);
constexpr Rgba kWhite = Rgba::hex(0xFFFFFF);

// Sets every colour field and all three text styles. The mode field matters as much as the
// colours, because toCss picks the divider, accent text, glass border, panel divider, field fill
// and glass fill by mode, not by which builder ran.
AppTheme makeDark() {
  AppTheme t;
  // Without this line a dark palette would get the light choices of every mode-dependent colour in
  // toCss.
  t.mode = ThemeMode::dark;
  t.pageBackground = kBlack;
  t.primary = kWhite;
  // Primary is white here, so content drawn on it takes black; the light theme swaps the pair.
  t.onPrimary = kBlack;
  t.secondary = Rgba::hex(0x8E8E93);
  t.onSecondary = kBlack;
  t.error = Rgba::hex(0xCF6679);
  t.onError = kBlack;
  // Surfaces are a dark grey a step above the pure black page, so cards and panels stand apart
  // from it.
  t.surface = Rgba::hex(0x1C1C1E);
  t.onSurface = kWhite;
  t.background = Rgba::hex(0x121212);
  t.onBackground = kWhite;
  t.navBackground = kBlack;
  // The accent is a class constant, so the selected navigation colour is the same in both themes.
  t.navSelected = AppTheme::kAccent;
  // Unselected navigation uses the same grey as secondary, so inactive items read like secondary
  // text.
  t.navUnselected = Rgba::hex(0x8E8E93);
  // Text styles fill colour, pixel size and font weight in that order; toCss reads them back as
  // .color, .size and .weight. Size 24 and weight 700 become the .vt-headline rule's font size and
  // font weight.
  t.headlineMedium = {kWhite, 24, 700};
  t.bodyLarge = {kWhite, 16, 400};
  // Medium body text takes the secondary grey rather than white, so it reads one level below
  // body-large text.
  t.bodyMedium = {Rgba::hex(0x8E8E93), 14, 400};
  // The shimmer pair is two neighbouring greys, the highlight lighter than the base.
  t.shimmerBase = Rgba::hex(0x212121);       // grey 900
  t.shimmerHighlight = Rgba::hex(0x424242);  // grey 800
  return t;
}

// Mirrors makeDark field for field, with light values. Each "on" colour is chosen to contrast with
// its partner, so near-black primary pairs with white and white surfaces pair with black.
AppTheme makeLight() {
  AppTheme t;
  t.mode = ThemeMode::light;
  // An off-white page, the same as the navigation background below, so white surfaces and cards
  // stand out from it while the navigation blends with it.
  t.pageBackground = Rgba::hex(0xF8F9FA);
  t.primary = Rgba::hex(0x1A1A1A);
  t.onPrimary = kWhite;
  t.secondary = Rgba::hex(0x6C757D);
  t.onSecondary = kBlack;
  // A deeper red than the dark theme's error, paired with white text rather than black.
  t.error = Rgba::hex(0xB00020);
  t.onError = kWhite;
  t.surface = kWhite;
  t.onSurface = kBlack;
  t.background = kWhite;
  t.onBackground = kBlack;
  t.navBackground = Rgba::hex(0xF8F9FA);
  t.navSelected = AppTheme::kAccent;
  t.navUnselected = Rgba::hex(0x6C757D);
  t.headlineMedium = {Rgba::hex(0x1A1A1A), 24, 700};
  t.bodyLarge = {Rgba::hex(0x1A1A1A), 16, 400};
  // Medium body text uses the same grey as secondary and unselected navigation, as in the dark
  // theme.
  t.bodyMedium = {Rgba::hex(0x6C757D), 14, 400};
  // Both shimmer colours stay close to the off-white page, the highlight the lighter of the two.
  t.shimmerBase = Rgba::hex(0xE9ECEF);
  t.shimmerHighlight = Rgba::hex(0xF4F6F8);
  return t;
}

// Rules shared by both themes. They only name colours defined above them, so a theme switch
// replaces the definitions and GTK's transitions animate the change.
constexpr const char* kSharedRules = R"css(
.vt-page, .vt-root {
  background-color: @vt_page_bg;
  color: @vt_on_background;
  transition: background-color 200ms ease-out, color 200ms ease-out;
}
/* Keyboard focus: every control of the app shows a ring in the accent colour. GTK draws it only
   once the keyboard is in use, so pointer users never see it. */
.vt-page *:focus, .vt-root *:focus {
  outline-color: @vt_accent;
  outline-style: solid;
  outline-width: 2px;
  outline-offset: 1px;
  -gtk-outline-radius: 8px;
}
.vt-surface {
  background-color: @vt_surface;
  color: @vt_on_surface;
  transition: background-color 200ms ease-out, color 200ms ease-out;
}
.vt-headline { color: @vt_headline; font-size: @HEADLINE_SIZE@px; font-weight: @HEADLINE_WEIGHT@; }
.vt-body-large { color: @vt_body_large; font-size: @BODY_LARGE_SIZE@px; }
.vt-body-medium { color: @vt_body_medium; font-size: @BODY_MEDIUM_SIZE@px; }
.vt-secondary { color: @vt_secondary; }
.vt-error { color: @vt_error; }
.vt-accent { color: @vt_accent; }
.vt-accent-button {
  background-image: linear-gradient(135deg, @vt_accent, @vt_accent_second);
  color: #ffffff;
  border: none;
  border-radius: 16px;
  font-weight: 700;
  box-shadow: 0 4px 14px alpha(@vt_accent, 0.35);
}
.vt-accent-button:hover { background-image: linear-gradient(135deg, shade(@vt_accent, 1.08), shade(@vt_accent_second, 1.08)); }
.vt-accent-button:disabled { opacity: 0.5; }
.vt-nav { background-color: @vt_nav_bg; }
.vt-nav .vt-selected { color: @vt_nav_selected; }
.vt-nav .vt-unselected { color: @vt_nav_unselected; }
.vt-snackbar-error {
  background-color: #d32f2f;
  color: #ffffff;
  border-radius: 10px;
  padding: 12px 16px;
}
.vt-snackbar {
  background-color: @vt_surface;
  color: @vt_on_surface;
  border-radius: 10px;
  padding: 12px 16px;
}
/* The title bar keeps its dark look in both themes. */
.vt-titlebar { background-color: #0d0e12; }
.vt-titlebar-title {
  color: #ffffff;
  font-size: 12px;
  font-weight: 600;
  letter-spacing: 0.2px;
  margin-left: 16px;
}
.vt-caption {
  min-width: 46px;
  min-height: 38px;
  padding: 0;
  margin: 0;
  border: none;
  border-radius: 0;
  background-image: none;
  background-color: transparent;
  box-shadow: none;
  color: rgba(255,255,255,0.82);
  -gtk-icon-shadow: none;
  transition: background-color 80ms ease-out;
}
.vt-caption:hover { background-color: rgba(255,255,255,0.12); }
.vt-caption-close:hover { background-color: #e81123; color: #ffffff; }
.vt-pill {
  border-radius: 18px;
  background-color: alpha(@vt_primary, 0.06);
  border: 1px solid alpha(@vt_primary, 0.10);
  padding: 3px;
}
.vt-pill-tab {
  border-radius: 15px;
  border: none;
  background-image: none;
  background-color: transparent;
  box-shadow: none;
  min-height: 28px;
  padding: 0 12px;
  color: alpha(@vt_primary, 0.7);
  font-size: 11px;
  font-weight: 800;
  transition: background-color 160ms ease-out, color 160ms ease-out;
}
.vt-pill-tab.vt-selected { background-color: @vt_accent; color: #ffffff; }
.vt-lang-toggle {
  border-radius: 16px;
  background-color: alpha(@vt_primary, 0.06);
  border: 1px solid alpha(@vt_primary, 0.10);
  padding: 2px;
}
.vt-lang-chip {
  border-radius: 13px;
  border: none;
  background-image: none;
  background-color: transparent;
  box-shadow: none;
  min-height: 24px;
  min-width: 34px;
  padding: 0 8px;
  color: alpha(@vt_primary, 0.7);
  font-size: 11px;
  font-weight: 700;
}
.vt-lang-chip.vt-selected { background-color: @vt_accent; color: #ffffff; }
.vt-linking-notice {
  border-radius: 14px;
  background-color: alpha(@vt_primary, 0.05);
  border: 1px solid alpha(@vt_primary, 0.12);
  padding: 12px 14px;
  color: @vt_primary;
  font-size: 12.5px;
}
.vt-glass-button {
  border-radius: 12px;
  border: 1px solid alpha(@vt_primary, 0.08);
  background-image: none;
  background-color: alpha(@vt_primary, 0.06);
  box-shadow: none;
  color: @vt_primary;
  padding: 6px 12px;
  min-height: 28px;
  font-size: 13px;
  font-weight: 600;
}
.vt-glass-button:hover { background-color: alpha(@vt_primary, 0.10); }
.vt-glass-button.vt-icon-only { padding: 0; min-width: 38px; min-height: 38px; }
.vt-glass-button.vt-compact { padding: 4px 8px; font-size: 12px; min-height: 24px; }
.vt-glass-button.vt-selected {
  background-color: alpha(@vt_accent, 0.18);
  border-color: alpha(@vt_accent, 0.45);
  color: @vt_accent_text;
}
.vt-glass-button.vt-primary {
  background-image: linear-gradient(135deg, @vt_accent, @vt_accent_second);
  border: none;
  color: #ffffff;
  box-shadow: 0 4px 12px alpha(@vt_accent, 0.35);
}
.vt-glass {
  border: 0.8px solid @vt_glass_border;
  box-shadow: 0 6px 18px alpha(#000000, 0.18);
}
.vt-glass-raised { box-shadow: 0 6px 18px alpha(#000000, 0.18), 0 10px 30px alpha(@vt_accent, 0.22); }
.vt-feed-card {
  background-color: @vt_surface;
  border-radius: 24px;
  border: 2px solid transparent;
  box-shadow: 0 6px 20px alpha(#000000, 0.16);
  transition: border-color 160ms ease-out, box-shadow 160ms ease-out;
}
.vt-feed-card.vt-selected {
  border-color: @vt_accent;
  box-shadow: 0 0 18px alpha(@vt_accent, 0.45);
}
.vt-feed-card.vt-hot {
  border-color: #ff3b30;
  box-shadow: 0 0 16px alpha(#ff3b30, 0.35);
}
.vt-card-body { padding: 14px 16px 16px 16px; }
.vt-card-title { color: @vt_on_surface; font-size: 17px; font-weight: 700; }
.vt-card-description { color: @vt_secondary; font-size: 13.5px; }
.vt-source-label {
  background-color: rgba(0,0,0,0.55);
  color: #ffffff;
  border-radius: 10px;
  padding: 4px 9px;
  font-size: 11.5px;
  font-weight: 600;
}
.vt-hot-badge {
  background-color: #ff3b30;
  color: #ffffff;
  border-radius: 10px;
  padding: 4px 9px;
  font-size: 11px;
  font-weight: 800;
}
.vt-chip {
  border-radius: 16px;
  border: 1px solid alpha(@vt_primary, 0.10);
  background-image: none;
  background-color: alpha(@vt_primary, 0.06);
  box-shadow: none;
  color: @vt_primary;
  padding: 4px 14px;
  min-height: 26px;
  font-size: 12.5px;
  font-weight: 400;
}
.vt-chip.vt-selected { background-color: @vt_accent; border-color: @vt_accent; color: #ffffff; font-weight: 700; }
.vt-chip.vt-hot-chip { color: #ff3b30; border-color: #ff3b30; background-color: transparent; }
.vt-chip.vt-hot-chip.vt-selected { background-color: #ff3b30; color: #ffffff; font-weight: 700; }
.vt-dock {
  background-color: alpha(@vt_surface, 0.92);
  border: 1px solid @vt_glass_border;
  border-radius: 22px;
  padding: 0 18px;
  box-shadow: 0 8px 28px alpha(#000000, 0.28);
}
.vt-dock-button {
  border: none;
  background-image: none;
  background-color: transparent;
  box-shadow: none;
  color: @vt_primary;
  border-radius: 18px;
  min-width: 34px;
  min-height: 34px;
  padding: 0;
}
.vt-dock-button:hover { background-color: alpha(@vt_primary, 0.08); }
.vt-dock-button:disabled { color: alpha(@vt_primary, 0.25); }
.vt-dock-button.vt-dock-play {
  background-image: linear-gradient(135deg, @vt_accent, @vt_accent_second);
  color: #ffffff;
  border-radius: 10px;
}
.vt-dock-button.vt-dock-play:disabled { background-image: none; background-color: alpha(@vt_primary, 0.10); color: alpha(@vt_primary, 0.3); }
.vt-dock-settings { border-radius: 20px; min-width: 40px; min-height: 40px; background-color: alpha(@vt_primary, 0.06); }
.vt-dock-title { color: @vt_primary; font-size: 13px; font-weight: 600; }
.vt-dock-time { color: @vt_secondary; font-size: 11px; font-feature-settings: "tnum"; }
.vt-dock scale trough { min-height: 4px; border-radius: 2px; background-color: alpha(@vt_primary, 0.15); border: none; }
.vt-dock scale highlight { background-image: none; background-color: @vt_accent; border-radius: 2px; border: none; }
.vt-dock scale slider { min-width: 12px; min-height: 12px; background-image: none; background-color: #ffffff; border: none; box-shadow: 0 1px 3px alpha(#000000, 0.4); }
.vt-dock scale:disabled highlight { background-color: alpha(@vt_primary, 0.25); }
.vt-dock scale:disabled slider { background-color: alpha(@vt_primary, 0.3); box-shadow: none; }
.vt-hint { border-radius: 18px; padding: 12px 12px 12px 14px; margin: 8px 12px; }
.vt-hint-icon { color: @vt_accent; background-color: alpha(@vt_accent, 0.15); border-radius: 14px; padding: 6px; }
.vt-hint-text { color: @vt_primary; font-size: 13px; font-weight: 600; }
.vt-login-badge {
  border-radius: 42px;
  background-image: linear-gradient(135deg, @vt_accent, @vt_accent_second);
  color: #ffffff;
  box-shadow: 0 8px 24px alpha(@vt_accent, 0.35);
}
.vt-column-divided { border-right: 1px solid @vt_divider; }
.vt-reader-empty-label { color: @vt_primary; font-size: 18px; font-weight: 600; }
.vt-reader-topbar { padding: 10px 16px; min-height: 36px; border-bottom: 1px solid @vt_divider; }
.vt-reader-toptitle { color: @vt_primary; font-size: 15px; font-weight: 700; }
.vt-reader-back {
  border-radius: 18px;
  min-width: 36px;
  min-height: 36px;
  padding: 0;
  background-image: none;
  background-color: alpha(@vt_primary, 0.08);
  color: @vt_primary;
  border: none;
  box-shadow: none;
}
.vt-reader-text { padding: 20px 24px 0 24px; }
.vt-reader-source { color: @vt_primary; font-size: 13px; font-weight: 700; }
.vt-reader-title { color: @vt_primary; font-size: 26px; font-weight: 800; }
.vt-reader-body { color: alpha(@vt_primary, 0.86); font-size: 16px; }
.vt-reader-title selection, .vt-reader-body selection { background-color: alpha(@vt_accent, 0.45); color: #ffffff; }
.vt-reader-link {
  color: @vt_accent_text;
  font-size: 14px;
  font-weight: 600;
  padding: 8px 12px;
  border-radius: 12px;
  background-image: none;
  background-color: alpha(@vt_accent, 0.10);
  border: 1px solid alpha(@vt_accent, 0.25);
  box-shadow: none;
}
.vt-reader-link:hover { background-color: alpha(@vt_accent, 0.16); }
.vt-reader-sources-heading { color: @vt_primary; font-size: 17px; font-weight: 700; }
.vt-source-pill {
  color: @vt_primary;
  font-size: 13px;
  padding: 6px 12px;
  border-radius: 16px;
  background-image: none;
  background-color: alpha(@vt_primary, 0.06);
  border: 1px solid alpha(@vt_primary, 0.10);
  box-shadow: none;
}
button.vt-source-pill { color: @vt_accent_text; border-color: alpha(@vt_accent, 0.35); }
button.vt-source-pill:hover { background-color: alpha(@vt_accent, 0.12); }
.vt-reader-bar { padding: 10px 16px 14px 16px; border-top: 1px solid @vt_divider; background-color: @vt_page_bg; }
.vt-settings-panel { background-color: @vt_surface; border-radius: 24px; padding: 12px; }
.vt-splash { background-color: #000000; }
.vt-settings-tile {
  border-radius: 14px;
  padding: 12px 14px;
  background-image: none;
  background-color: alpha(@vt_primary, 0.05);
  border: 1px solid alpha(@vt_primary, 0.06);
  color: @vt_primary;
  box-shadow: none;
}
.vt-settings-tile:hover { background-color: alpha(@vt_primary, 0.09); }
/* Daily segments and the saved digest. */
.vt-segment-card {
  background-color: @vt_surface;
  border-radius: 20px;
  border: 1px solid @vt_glass_border;
  box-shadow: 0 4px 14px alpha(#000000, 0.14);
  padding: 14px;
}
.vt-segment-title { color: @vt_on_surface; font-size: 15px; font-weight: 700; }
.vt-segment-body { color: @vt_secondary; font-size: 13px; }
.vt-segment-badge {
  background-color: alpha(@vt_accent, 0.16);
  color: @vt_accent_text;
  border-radius: 8px;
  padding: 2px 8px;
  font-size: 11px;
  font-weight: 700;
}
.vt-segment-symbol { color: @vt_accent_text; font-size: 26px; }
.vt-segment-section-emoji { font-size: 18px; }
.vt-segment-section-title { color: @vt_primary; font-size: 16px; font-weight: 700; }
.vt-segment-icon {
  border-radius: 28px;
  background-image: linear-gradient(135deg, alpha(@vt_accent, 0.30), alpha(@vt_accent_second, 0.30));
  color: @vt_primary;
}
.vt-segment-icon-emoji { font-size: 24px; }
.vt-date-pill {
  border-radius: 14px;
  padding: 3px 10px;
  min-height: 22px;
  background-image: none;
  background-color: alpha(@vt_accent, 0.14);
  border: 1px solid alpha(@vt_accent, 0.35);
  color: @vt_primary;
  font-size: 12px;
  font-weight: 600;
  box-shadow: none;
}
.vt-calendar-dialog { background-color: @vt_surface; color: @vt_on_surface; border-radius: 22px; padding: 18px; }
.vt-calendar-dialog calendar { background-color: transparent; color: @vt_on_surface; }
.vt-calendar-dialog calendar:selected { background-color: @vt_accent; color: #ffffff; border-radius: 6px; }
.vt-curate-cta { border-radius: 20px; padding: 26px 20px; margin: 8px 12px; }
.vt-curate-title { color: @vt_primary; font-size: 17px; font-weight: 700; }
.vt-radio-card { border-radius: 20px; padding: 16px; }
.vt-radio-badge { color: #ff3b5c; font-size: 11px; font-weight: 800; letter-spacing: 0.6px; }
.vt-radio-title { color: @vt_primary; font-size: 18px; font-weight: 700; }
.vt-radio-button { min-height: 40px; margin-top: 6px; }
.vt-saved-header { color: @vt_primary; font-size: 18px; font-weight: 700; }
.vt-play-all { border-radius: 18px; padding: 10px 12px; background-image: none; background-color: alpha(@vt_accent, 0.10); border: 1px solid alpha(@vt_accent, 0.25); box-shadow: none; }
.vt-play-all:hover { background-color: alpha(@vt_accent, 0.16); }
.vt-play-all-circle { border-radius: 24px; background-image: linear-gradient(135deg, @vt_accent, @vt_accent_second); color: #ffffff; box-shadow: 0 4px 12px alpha(@vt_accent, 0.35); }
.vt-play-all-title { color: @vt_primary; font-size: 16px; font-weight: 700; }
.vt-saved-card-body {
  background-color: @vt_surface;
  border-radius: 18px;
  border: 2px solid transparent;
  padding: 12px;
  box-shadow: 0 4px 14px alpha(#000000, 0.12);
}
.vt-saved-card.vt-selected .vt-saved-card-body { border-color: @vt_accent; }
.vt-saved-source { color: @vt_secondary; font-size: 11.5px; font-weight: 600; }
.vt-saved-title { color: @vt_on_surface; font-size: 14.5px; font-weight: 700; }
.vt-saved-remove {
  min-width: 24px;
  min-height: 24px;
  padding: 2px;
  border: none;
  border-radius: 12px;
  background-image: none;
  box-shadow: none;
  color: @vt_primary;
  background-color: alpha(@vt_primary, 0.12);
}
.vt-saved-remove:hover { background-color: alpha(@vt_primary, 0.22); }
.vt-drop-marker { min-height: 3px; background-color: @vt_accent; border-radius: 2px; }
.vt-snackbar-success { background-color: #2e7d32; color: #ffffff; border-radius: 10px; padding: 12px 16px; }
/* Account screens: white text over a darkened picture, in both themes. */
.vt-account, .vt-onboarding-page { color: #ffffff; background-color: #0a0817; }
.vt-account scrolledwindow, .vt-account-scroll, .vt-account-scroll viewport { background: transparent; border: none; }
.vt-account-headline { color: #ffffff; font-size: 30px; font-weight: 800; }
.vt-account-subtitle { color: rgba(255,255,255,0.72); font-size: 15px; }
.vt-account-muted { color: rgba(255,255,255,0.65); font-size: 14px; }
.vt-account-address { color: #ffffff; font-size: 15px; font-weight: 700; }
.vt-account-main { min-height: 56px; font-size: 16px; }
.vt-account-main label { color: #ffffff; font-weight: 700; }
.vt-account-main-off, .vt-account-main-off:disabled { background-image: none; background-color: rgba(255,255,255,0.10); box-shadow: none; }
.vt-account-main-off label { color: rgba(255,255,255,0.55); }
.vt-account-field { background-color: rgba(255,255,255,0.08); border: 1px solid rgba(255,255,255,0.16); border-radius: 14px; padding: 4px 6px 4px 14px; min-height: 48px; transition: border-color 150ms ease-out; }
.vt-account-field.vt-focused { border-color: #7B91F8; background-color: rgba(255,255,255,0.12); }
.vt-account-field entry { background: transparent; color: #ffffff; border: none; box-shadow: none; font-size: 15px; caret-color: #ffffff; }
.vt-account-field entry:focus { box-shadow: none; }
.vt-account-field-icon, .vt-account-eye { color: rgba(255,255,255,0.7); }
.vt-account-eye { border-radius: 10px; min-width: 36px; min-height: 36px; padding: 0; }
.vt-account-link, .vt-account-inline-link { color: #A9B8FF; font-weight: 600; padding: 2px 4px; min-height: 0; background: transparent; border: none; box-shadow: none; }
.vt-account-link label, .vt-account-inline-link label { color: #A9B8FF; }
.vt-account-link:hover label, .vt-account-inline-link:hover label { color: #ffffff; }
.vt-account-secondary, .vt-account-provider { color: #ffffff; background-image: none; background-color: rgba(255,255,255,0.08); border: 1px solid rgba(255,255,255,0.22); border-radius: 16px; box-shadow: none; font-weight: 600; }
.vt-account-secondary:hover, .vt-account-provider:hover { background-color: rgba(255,255,255,0.16); }
.vt-account-secondary label, .vt-account-provider label, .vt-account-provider image { color: #ffffff; }
.vt-account-back { color: #ffffff; background-color: rgba(255,255,255,0.10); border-radius: 20px; min-width: 40px; min-height: 40px; padding: 0; }
.vt-account-check label { color: rgba(255,255,255,0.75); }
.vt-account-check check { background-color: rgba(255,255,255,0.08); border-color: rgba(255,255,255,0.45); }
.vt-account-check check:checked { background-image: none; background-color: #6322E0; border-color: #7B91F8; color: #ffffff; }
.vt-account-wait { background-color: rgba(0,0,0,0.72); }
.vt-account-wait-card { background-color: #1C1C1E; border-radius: 22px; padding: 28px; border: 1px solid rgba(255,255,255,0.10); }
.vt-account-wait-title { color: #ffffff; font-size: 20px; font-weight: 700; }
.vt-account-icon-circle { background-image: linear-gradient(135deg, alpha(#6322E0, 0.35), alpha(#7B91F8, 0.25)); border-radius: 48px; min-width: 96px; min-height: 96px; color: #ffffff; }
.vt-account-dialog { background-color: #1C1C1E; color: #ffffff; border-radius: 22px; padding: 24px; }
.vt-account-dialog-title { color: #ffffff; font-size: 20px; font-weight: 700; }
.vt-account-dialog-cancel label { color: rgba(255,255,255,0.75); }
.vt-account-dialog-send { min-height: 40px; padding: 0 18px; }
.vt-setup-title { color: #ffffff; font-size: 22px; font-weight: 700; }
.vt-setup-page { background-color: #000000; color: #ffffff; }
.vt-choice-chip { color: #ffffff; background-image: none; background-color: rgba(255,255,255,0.06); border: 1px solid rgba(255,255,255,0.22); border-radius: 20px; padding: 8px 16px; min-height: 0; box-shadow: none; transition: all 200ms ease-out; }
.vt-choice-chip:hover { background-color: rgba(255,255,255,0.12); }
.vt-choice-chip.vt-selected { background-image: linear-gradient(135deg, #6322E0, #7B91F8); border-color: transparent; }
.vt-choice-chip.vt-selected label { font-weight: 700; }
.vt-choice-chip label { color: #ffffff; }
.vt-language-row { color: #ffffff; background-image: none; background-color: rgba(255,255,255,0.06); border: 1px solid rgba(255,255,255,0.12); border-radius: 14px; padding: 12px 16px; box-shadow: none; transition: all 200ms ease-out; }
.vt-language-row.vt-selected { border-color: #7B91F8; background-color: alpha(#6322E0, 0.28); }
.vt-language-row label, .vt-language-row image { color: #ffffff; }
.vt-onboarding-title { color: #ffffff; font-size: 40px; font-weight: 800; }
.vt-onboarding-text { color: rgba(255,255,255,0.85); font-size: 18px; }
/* Profile and settings panel. */
.vt-profile-page { background-color: @vt_surface; color: @vt_on_surface; border-radius: 24px; }
.vt-profile-title { color: @vt_primary; font-size: 28px; font-weight: 700; }
.vt-profile-name { color: @vt_primary; font-size: 18px; font-weight: 700; }
.vt-profile-email { color: alpha(@vt_primary, 0.6); font-size: 14px; }
.vt-settings-section-title { color: @vt_primary; font-weight: 700; font-size: 15px; }
.vt-settings-row { border-radius: 12px; padding: 10px 12px; background-image: none; box-shadow: none; border: none; color: @vt_primary; }
.vt-settings-row:hover { background-color: alpha(@vt_primary, 0.05); }
.vt-settings-row-icon { color: alpha(@vt_primary, 0.7); }
.vt-settings-row-title { color: @vt_primary; font-size: 16px; }
.vt-settings-row-value { color: alpha(@vt_primary, 0.4); font-size: 14px; }
.vt-settings-divider { background-color: @vt_panel_divider; min-height: 1px; margin: 0 8px; }
.vt-settings-subpage { padding: 14px 16px 0 16px; }
.vt-settings-subpage-title { color: @vt_primary; font-size: 20px; font-weight: 700; }
.vt-icon-round { border-radius: 20px; min-width: 32px; min-height: 32px; padding: 4px; background-image: none; box-shadow: none; border: none; }
.vt-icon-round:hover { background-color: alpha(@vt_primary, 0.08); }
.vt-flat-text { background-image: none; box-shadow: none; border: none; padding: 2px 4px; }
.vt-text-action { color: @vt_accent; font-weight: 700; background-image: none; box-shadow: none; border: none; }
.vt-text-action:disabled { color: alpha(@vt_primary, 0.4); }
.vt-logout { color: #FF3B30; font-weight: 700; background-image: none; box-shadow: none; border: none; }
.vt-logout:hover { background-color: alpha(#FF3B30, 0.08); }
.vt-outlined-button { border: 1.5px solid @vt_accent; border-radius: 16px; color: @vt_primary; background-image: none; background-color: transparent; font-weight: 700; box-shadow: none; }
.vt-initials {
  min-width: 120px; min-height: 120px; border-radius: 60px;
  background-image: linear-gradient(135deg, @vt_accent, @vt_accent_second);
  color: #ffffff; font-size: 40px; font-weight: 700;
}
.vt-camera-badge { background-color: @vt_surface; color: @vt_primary; border-radius: 16px; padding: 6px; border: 2px solid @vt_accent; }
.vt-field-caption { color: alpha(@vt_primary, 0.6); font-size: 12px; font-weight: 600; margin-left: 4px; }
.vt-auth-field {
  color: @vt_primary; font-size: 16px; font-weight: 600;
  background-image: none; background-color: @vt_field_fill;
  border: 1.5px solid transparent; border-radius: 16px; padding: 10px 14px; box-shadow: none;
}
.vt-auth-field:focus { border-color: @vt_accent; }
.vt-sheet { background-color: @vt_surface; color: @vt_on_surface; border-radius: 24px 24px 0 0; padding: 10px 22px 22px 22px; box-shadow: 0 -6px 24px alpha(#000000, 0.35); }
.vt-sheet-handle { background-color: alpha(@vt_primary, 0.25); border-radius: 2px; min-height: 4px; }
.vt-sheet-title { color: @vt_primary; font-size: 20px; font-weight: 700; }
.vt-panel-barrier { background-color: alpha(#000000, 0.45); border-radius: 24px; }
.vt-panel-dialog { background-color: @vt_surface; color: @vt_on_surface; border-radius: 20px; padding: 20px; box-shadow: 0 8px 30px alpha(#000000, 0.4); }
.vt-destructive { background-image: none; background-color: #FF3B30; color: #ffffff; border: none; border-radius: 12px; font-weight: 700; }
.vt-connected-badge { background-color: alpha(#34C759, 0.16); color: #34C759; border-radius: 12px; padding: 3px 9px; font-size: 12px; font-weight: 700; }
.vt-provider-logo { font-size: 18px; font-weight: 800; color: @vt_primary; }
.vt-pending-line { color: @vt_accent_second; font-size: 12px; }
.vt-notifications-panel { min-height: 200px; }
.vt-player-button {
  border: none;
  background-image: none;
  background-color: transparent;
  box-shadow: none;
  color: @vt_primary;
  border-radius: 22px;
  min-width: 36px;
  min-height: 36px;
  padding: 0;
}
.vt-player-button:hover { background-color: alpha(@vt_primary, 0.08); }
.vt-player-button:disabled { color: alpha(@vt_primary, 0.25); }
.vt-player-button.vt-player-play {
  background-image: linear-gradient(135deg, @vt_accent, @vt_accent_second);
  color: #ffffff;
  border-radius: 34px;
  box-shadow: 0 6px 18px alpha(@vt_accent, 0.35);
}
.vt-mini-player {
  background-color: alpha(@vt_surface, 0.96);
  border: 1px solid @vt_glass_border;
  border-radius: 18px;
  padding: 0 10px;
  margin: 0 12px 8px 12px;
}
.vt-mini-player .vt-player-play { border-radius: 22px; box-shadow: none; }
.vt-mini-open { border: none; background-image: none; background-color: transparent; box-shadow: none; padding: 4px 8px; }
.vt-mini-title { color: @vt_primary; font-size: 14px; font-weight: 600; }
.vt-mini-subtitle { color: @vt_secondary; font-size: 12px; }
.vt-full-player { background-color: @vt_page_bg; }
.vt-player-heading { color: @vt_primary; font-size: 15px; font-weight: 700; }
.vt-player-title { color: @vt_primary; font-size: 22px; font-weight: 700; }
.vt-player-subtitle { color: @vt_secondary; font-size: 14px; }
.vt-player-time { color: @vt_secondary; font-size: 12px; font-feature-settings: "tnum"; }
.vt-player-counter { color: @vt_secondary; font-size: 13px; font-weight: 600; }
.vt-player-seek trough { min-height: 5px; border-radius: 3px; background-color: alpha(@vt_primary, 0.15); border: none; }
.vt-player-seek highlight { background-image: none; background-color: @vt_accent; border-radius: 3px; border: none; }
.vt-player-seek slider { min-width: 14px; min-height: 14px; background-image: none; background-color: #ffffff; border: none; box-shadow: 0 1px 3px alpha(#000000, 0.4); }
.vt-player-seek:disabled highlight { background-color: alpha(@vt_primary, 0.25); }
.vt-dock-title-button { border: none; background-image: none; background-color: transparent; box-shadow: none; padding: 0 2px; min-height: 0; }
.vt-dock-title-button:hover .vt-dock-title { color: @vt_accent; }
.vt-mix-chip {
  border-radius: 16px;
  border: 1px solid alpha(@vt_primary, 0.12);
  background-image: none;
  background-color: transparent;
  box-shadow: none;
  color: @vt_primary;
  padding: 4px 14px;
  min-height: 28px;
  font-size: 13px;
}
.vt-mix-chip.vt-selected { color: #ffffff; border-color: @vt_accent; font-weight: 700; }
.vt-sheet-veil { background-color: transparent; }
.vt-bottom-sheet {
  background-color: @vt_surface;
  border-radius: 24px 24px 0 0;
  box-shadow: 0 -8px 28px alpha(#000000, 0.3);
}
.vt-sheet-handle { background-color: alpha(@vt_primary, 0.25); border-radius: 3px; margin-top: 10px; }
.vt-sheet-heading { color: @vt_primary; font-size: 18px; font-weight: 700; }
.vt-music-sheet { color: @vt_primary; }
.vt-music-slider trough { min-height: 5px; border-radius: 3px; background-color: alpha(@vt_primary, 0.15); border: none; }
.vt-music-slider highlight { background-image: none; background-color: @vt_accent; border-radius: 3px; border: none; }
.vt-music-slider:disabled highlight { background-color: alpha(@vt_primary, 0.2); }
)css";

// Takes text by value and returns the edited copy, so the caller's string is untouched. Each
// search resumes just past the text it inserted, so a replacement that itself contains from is
// never scanned again. Example: replacing the 15-character "@HEADLINE_SIZE@" found at position 100
// with "24" resumes the search at 102.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (auto pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

}  // namespace

// Built from makeDark on the first call only. The returned reference stays valid for the rest of
// the program, so callers may keep it instead of copying.
const AppTheme& AppTheme::dark() {
  static const AppTheme theme = makeDark();
  return theme;
}

// Same lazy, once-only construction as dark(), from makeLight.
const AppTheme& AppTheme::light() {
  static const AppTheme theme = makeLight();
  return theme;
}

// The output order is colour definitions, then the shared rules, then the glass fill. Every @vt_
// name that kSharedRules uses is defined in this list, so a rule that names a new colour needs a
// matching define here.
std::string AppTheme::toCss() const {
  std::string out;
  // Each call appends one definition line. For a colour with channels 26,26,26 at full alpha,
  // define("vt_primary", c) appends "@define-color vt_primary #1a1a1a;".
  auto define = [&out](const char* name, const Rgba& c) {
    out += fmt::format("@define-color {} {};\n", name, c.css());
  };
  // The palette fields follow, each under its own vt_ name; the rules then refer to them with an @
  // prefix, as in @vt_surface.
  define("vt_page_bg", pageBackground);
  define("vt_primary", primary);
  define("vt_on_primary", onPrimary);
  define("vt_secondary", secondary);
  define("vt_on_secondary", onSecondary);
  define("vt_error", error);
  define("vt_on_error", onError);
  define("vt_surface", surface);
  define("vt_on_surface", onSurface);
  define("vt_background", background);
  define("vt_on_background", onBackground);
  define("vt_nav_bg", navBackground);
  define("vt_nav_selected", navSelected);
  define("vt_nav_unselected", navUnselected);
  // The text styles contribute only their colours here; their sizes and weight go into the rule
  // text through the placeholders below.
  define("vt_headline", headlineMedium.color);
  define("vt_body_large", bodyLarge.color);
  define("vt_body_medium", bodyMedium.color);
  define("vt_shimmer_base", shimmerBase);
  define("vt_shimmer_highlight", shimmerHighlight);
  // Both accents are class constants rather than palette fields, so the accent gradient of
  // buttons, chips and badges is the same in both themes.
  define("vt_accent", kAccent);
  define("vt_accent_second", kAccentSecond);
  // A translucent divider, white over dark and black over light, so one value shows on every
  // surface of its theme. Its alpha is below 1, so css() writes it as an rgba() value.
  define("vt_divider",
         mode == ThemeMode::dark ? Rgba::hex(0xFFFFFF, 0.10) : Rgba::hex(0x000000, 0.12));
  // Accent-coloured text must stay readable on the dark page too.
  define("vt_accent_text", mode == ThemeMode::dark ? Rgba::hex(0xA78BFA) : kAccent);
  // The glass border uses the same translucent approach as the divider, slightly fainter in light
  // mode at 0.08 against the divider's 0.12.
  define("vt_glass_border",
         mode == ThemeMode::dark ? Rgba::hex(0xFFFFFF, 0.10) : Rgba::hex(0x000000, 0.08));
  // The profile panel's row dividers and the faint fill of its text fields.
  define("vt_panel_divider",
         mode == ThemeMode::dark ? Rgba::hex(0xFFFFFF, 0.06) : Rgba::hex(0x000000, 0.06));
  // The dark fill at 0.05 white and the light fill at 0.03 black both barely tint the panel behind
  // the field.
  define("vt_field_fill",
         mode == ThemeMode::dark ? Rgba::hex(0xFFFFFF, 0.05) : Rgba::hex(0x000000, 0.03));
  // The placeholders are not CSS, so they are filled in before the rules are appended. They are
  // upper case and wrapped in @ signs, which keeps them apart from every lower-case @vt_ colour
  // name, so the substitution never touches a colour reference.
  std::string rules = kSharedRules;
  // The headline size fills the .vt-headline font size, e.g. size 24 yields a 24px font.
  rules = replaceAll(rules, "@HEADLINE_SIZE@", std::to_string(headlineMedium.size));
  // The weight goes into the rule unchanged, e.g. 700 becomes font-weight 700.
  rules = replaceAll(rules, "@HEADLINE_WEIGHT@", std::to_string(headlineMedium.weight));
  rules = replaceAll(rules, "@BODY_LARGE_SIZE@", std::to_string(bodyLarge.size));
  rules = replaceAll(rules, "@BODY_MEDIUM_SIZE@", std::to_string(bodyMedium.size));
  // The shared rules come after the definitions, below every colour name they use.
  out += rules;
  // The glass fill differs in kind between the themes: a white wash in light, a faint sheen in
  // dark.
  if (mode == ThemeMode::light) {
    // The shared .vt-glass rule sets only the border and shadow, so this later rule adds the fill
    // and the two merge on the same class.
    out += ".vt-glass { background-color: rgba(255,255,255,0.72); }\n";
  } else {
    // The dark fill is a background image (a faint white gradient) rather than a background
    // colour.
    out +=
        ".vt-glass { background-image: linear-gradient(160deg, rgba(255,255,255,0.08), "
        "rgba(255,255,255,0.03)); }\n";
  }
  return out;
}

}  // namespace vantrel
