/*
 * Builds a sample desktop page from the shared widgets, once in the dark theme and once in the
 * light theme, saves each picture as a PNG and checks how many colours it has. In each pass the
 * theme's CSS is added for the whole screen. The page is then assembled in an offscreen window,
 * drawn and captured. At the end of the pass the CSS is removed, so the next theme starts from a
 * clean style.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <set>

#include "app/core/common_widgets/desktop_pill_toggle.h"
#include "app/core/common_widgets/desktop_title_bar.h"
#include "app/core/common_widgets/feed_curating_loader.h"
#include "app/core/common_widgets/shimmer.h"
#include "app/core/theme/app_theme.h"
#include "app/features/desktop/presentation/desktop_dock.h"
#include "app/features/feed/presentation/widgets/feed_card.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

// Renders the shared elements together in both themes and keeps the pictures under the build
// tree (test-artifacts/), so a person can look at them; the test itself checks that something
// with more than a couple of colours was drawn.
class GalleryTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
  }
};

TEST_F(GalleryTest, SharedElementsRenderInBothThemes) {
  for (const AppTheme* theme : {&AppTheme::dark(), &AppTheme::light()}) {
    // The theme's CSS goes on the default screen at application priority, so every widget built
    // below picks it up.
    auto css = Gtk::CssProvider::create();
    css->load_from_data(theme->toCss());
    auto screen = Gdk::Screen::get_default();
    Gtk::StyleContext::add_provider_for_screen(screen, css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    const auto& en = lookupAppLocalizations("en");

    // An offscreen window can be drawn and read back with get_pixbuf without showing anything on a
    // real screen.
    Gtk::OffscreenWindow window;
    window.set_default_size(900, 760);
    Gtk::Box page(Gtk::ORIENTATION_VERTICAL, 0);
    page.get_style_context()->add_class("vt-page");
    DesktopTitleBar bar(nullptr, en);
    page.pack_start(bar, false, false);
    Gtk::Box columns(Gtk::ORIENTATION_HORIZONTAL, 16);
    columns.set_margin_top(12);
    Gtk::Box left(Gtk::ORIENTATION_VERTICAL, 12);
    left.set_size_request(380, -1);
    DesktopPillToggle pill(std::string(en.desktopTabNewsFeed()),
                           std::string(en.desktopTabOriginals()), 0, {});
    pill.set_margin_start(12);
    pill.set_margin_end(12);
    left.pack_start(pill, false, false);
    auto item = std::make_shared<FeedItem>();
    item->id = "g1";
    item->title = "Night trains return across the continent as demand for slow travel grows";
    item->description = "Operators add sleeper routes between eight capitals this winter.";
    item->sourceName = "Daily Planet";
    item->isHot = true;
    FeedCard card(item, en, {.saved = true}, {});
    left.pack_start(card, false, false);
    columns.pack_start(left, false, false);
    Gtk::Box right(Gtk::ORIENTATION_VERTICAL, 12);
    FeedCardShimmer shimmer;
    right.pack_start(shimmer, false, false);
    FeedCuratingLoader loader(std::string(en.feedCurating()));
    right.pack_start(loader, true, true);
    columns.pack_start(right, true, true);
    page.pack_start(columns, true, true);
    DesktopDock dock(DesktopDockPorts{}, en, Locale::english());
    PlaybackState playing;
    playing.status = PlaybackStatus::playing;
    playing.title = item->title;
    // 83000 of 241000 ms is 1:23 of 4:01, so the dock's progress shows partway through.
    playing.position = std::chrono::milliseconds(83000);
    playing.duration = std::chrono::milliseconds(241000);
    playing.queuePosition = 1;
    playing.queueLength = 4;
    dock.setPlaybackState(playing);
    page.pack_start(dock, false, false);
    window.add(page);
    window.show_all();
    // Sync, wait 50 ms, then sync again, so drawing queued after the first sync is finished before
    // the capture.
    vantrel_test::syncDisplay();
    g_usleep(50000);
    vantrel_test::syncDisplay();

    auto pixbuf = window.get_pixbuf();
    ASSERT_TRUE(pixbuf);
    const auto dir = std::filesystem::current_path() / "test-artifacts";
    std::filesystem::create_directories(dir);
    const auto file =
        dir / (theme->mode == ThemeMode::dark ? "widgets-dark.png" : "widgets-light.png");
    pixbuf->save(file.string(), "png");
    std::set<guint32> colours;
    const int n = pixbuf->get_n_channels(), stride = pixbuf->get_rowstride();
    const guint8* px = pixbuf->get_pixels();
    // One pixel in every 7 is sampled along each axis; for a 900-wide window x runs 0, 7, …, 896,
    // which is 129 samples per row. Only the first three channels are packed, as 0xRRGGBB, so
    // alpha is ignored.
    for (int y = 0; y < pixbuf->get_height(); y += 7) {
      for (int x = 0; x < pixbuf->get_width(); x += 7) {
        const guint8* p = px + y * stride + x * n;
        colours.insert((p[0] << 16) | (p[1] << 8) | p[2]);
      }
    }
    // A blank or flat window gives only a handful of colours, so more than 20 means real content
    // was drawn.
    EXPECT_GT(colours.size(), 20u);
    // Removing the provider keeps the dark rules out of the light pass.
    Gtk::StyleContext::remove_provider_for_screen(screen, css);
  }
}

}  // namespace
}  // namespace vantrel
