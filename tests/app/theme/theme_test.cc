/*
 * Checks both AppTheme palettes against fixed CSS colour strings, and checks that each generated
 * stylesheet loads in GTK without a parse error and that the two stylesheets differ. It also
 * checks that ThemeBloc starts dark and that each ToggleTheme event flips the mode. The bloc test
 * queues three toggles and inspects the listener only after draining the fake loop.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

#include "app/core/theme/app_theme.h"
#include "app/core/theme/theme_bloc.h"
#include "engine/testing/fake_loop.h"

namespace vantrel {
namespace {

TEST(AppTheme, TokensOfBothThemes) {
  struct Row {
    const char* name;
    Rgba dark, light;
  };
  const auto& d = AppTheme::dark();
  const auto& l = AppTheme::light();
  // rows and expected are paired by index, and the ASSERT_EQ on their sizes keeps the loop from
  // reading past either list.
  const std::vector<Row> rows = {
      {"page background", d.pageBackground, l.pageBackground},
      {"primary", d.primary, l.primary},
      {"secondary", d.secondary, l.secondary},
      {"error", d.error, l.error},
      {"on error", d.onError, l.onError},
      {"surface", d.surface, l.surface},
      {"background", d.background, l.background},
      {"nav unselected", d.navUnselected, l.navUnselected},
      {"body medium", d.bodyMedium.color, l.bodyMedium.color},
  };
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"#000000", "#f8f9fa"}, {"#ffffff", "#1a1a1a"}, {"#8e8e93", "#6c757d"},
      {"#cf6679", "#b00020"}, {"#000000", "#ffffff"}, {"#1c1c1e", "#ffffff"},
      {"#121212", "#ffffff"}, {"#8e8e93", "#6c757d"}, {"#8e8e93", "#6c757d"},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].dark.css(), expected[i].first) << rows[i].name;
    EXPECT_EQ(rows[i].light.css(), expected[i].second) << rows[i].name;
  }
  EXPECT_EQ(d.headlineMedium, (TextStyle{Rgba::hex(0xFFFFFF), 24, 700}));
  EXPECT_EQ(l.headlineMedium, (TextStyle{Rgba::hex(0x1A1A1A), 24, 700}));
  EXPECT_EQ(l.bodyLarge.size, 16);
  EXPECT_EQ(d.navSelected.css(), "#6322e0");
  EXPECT_EQ(AppTheme::kAccentSecond.css(), "#7b91f8");
}

TEST(AppTheme, TranslucentColoursUseRgba) {
  // The hex 0x6322E0 splits into the channels 99, 34 and 224. Once an alpha is set, css() switches
  // from #rrggbb to rgba() with decimal channels.
  EXPECT_EQ(Rgba::hex(0x6322E0).withAlpha(0.35).css(), "rgba(99,34,224,0.35)");
}

// Each theme's stylesheet must load without a single parse error: GTK otherwise drops the broken
// rule silently and the page shows the default look.
TEST(AppTheme, GeneratedStylesheetParsesCleanly) {
  for (const AppTheme* theme : {&AppTheme::dark(), &AppTheme::light()}) {
    const std::string css = theme->toCss();
    GtkCssProvider* provider = gtk_css_provider_new();
    std::vector<std::string> errors;
    g_signal_connect(
        provider, "parsing-error",
        G_CALLBACK(+[](GtkCssProvider*, GtkCssSection* section, GError* error, gpointer data) {
          // GTK's section start line counts from 0, so 1 is added to give the line number as shown
          // in the printed stylesheet.
          static_cast<std::vector<std::string>*>(data)->push_back(
              std::to_string(gtk_css_section_get_start_line(section) + 1) + ": " + error->message);
        }),
        &errors);
    GError* error = nullptr;
    gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()), &error);
    // The GError is only freed. Errors are judged through the parsing-error list, which names the
    // failing line.
    if (error) g_error_free(error);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front()) << "\n" << css;
    g_object_unref(provider);
  }
  // Stylesheets that parse cleanly could still be identical, so the two themes are also required
  // to produce different text.
  EXPECT_NE(AppTheme::dark().toCss(), AppTheme::light().toCss());
}

TEST(ThemeBloc, StartsDarkAndTogglesBothWays) {
  engine::testing::FakeLoop loop;
  ThemeBloc bloc;
  std::vector<ThemeMode> seen;
  auto sub = bloc.listen([&](const ThemeState& s) { seen.push_back(s.mode); });
  EXPECT_EQ(bloc.state().mode, ThemeMode::dark);
  bloc.add(ToggleTheme{});
  bloc.add(ToggleTheme{});
  bloc.add(ToggleTheme{});
  loop.runUntilIdle();
  // From dark, three toggles give light, dark, light. The initial dark state does not appear among
  // the values the listener collects.
  EXPECT_EQ(seen, (std::vector<ThemeMode>{ThemeMode::light, ThemeMode::dark, ThemeMode::light}));
}

}  // namespace
}  // namespace vantrel
