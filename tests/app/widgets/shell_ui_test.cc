#include <gtest/gtest.h>
#include <gtkmm.h>

#include <any>
#include <string>
#include <vector>

#include "app/core/common_widgets/app_overlay.h"
#include "app/core/common_widgets/gaussian_blur.h"
#include "app/core/navigation/navigator.h"
#include "app/core/common_widgets/glass.h"
#include "app/core/common_widgets/shimmer.h"
#include "app/core/theme/app_theme.h"
#include "engine/task.h"
#include "tests/plugins/ui_support.h"

namespace vantrel {
namespace {

// Counts live pages so the tests can see when the navigator really lets one go.
struct CountedPage : Gtk::Label {
  static inline int alive = 0;
  explicit CountedPage(const std::string& name) : Gtk::Label(name) { ++alive; }
  ~CountedPage() override { --alive; }
};

std::unique_ptr<Gtk::Widget> page(const std::string& name) {
  return std::make_unique<CountedPage>(name);
}

std::string topName(const Navigator& nav) {
  auto* label = dynamic_cast<Gtk::Label*>(nav.top());
  return label ? std::string(label->get_text()) : "";
}

void pumpFor(int ms) {
  const gint64 end = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

class ShellTest : public plugins_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
    CountedPage::alive = 0;
  }
};

TEST_F(ShellTest, NavigatorPushPopReplaceAndRemoveAll) {
  Gtk::Window window;
  window.set_default_size(400, 300);
  Navigator nav;
  window.add(nav);
  window.show_all();

  nav.push(page("splash"), PageTransition::none);
  EXPECT_FALSE(nav.pop()) << "the only page is never popped";
  nav.replace(page("main"));
  EXPECT_EQ(nav.depth(), 1u);
  EXPECT_EQ(topName(nav), "main");
  nav.push(page("profile"), PageTransition::fadeScale);
  nav.push(page("editor"));
  EXPECT_EQ(nav.depth(), 3u);
  EXPECT_TRUE(nav.pop());
  EXPECT_EQ(topName(nav), "profile");
  nav.pushAndRemoveAll(page("login"));
  EXPECT_EQ(nav.depth(), 1u);
  EXPECT_EQ(topName(nav), "login");
  EXPECT_EQ(nav.get_visible_child(), nav.top());

  // Pages that left are destroyed once their transitions have run.
  pumpFor(Navigator::kSlideMs + 200);
  EXPECT_EQ(nav.leavingCount(), 0u);
  EXPECT_EQ(CountedPage::alive, 1);
}

TEST_F(ShellTest, NavigatorHonoursAPageThatRefusesToClose) {
  Navigator nav;
  nav.push(page("home"), PageTransition::none);
  bool allow = false;
  nav.push(page("form"), PageTransition::none, [&] { return allow; });
  EXPECT_FALSE(nav.pop());
  EXPECT_EQ(topName(nav), "form");
  allow = true;
  EXPECT_TRUE(nav.pop());
  EXPECT_EQ(topName(nav), "home");
}

TEST_F(ShellTest, FadeScaleEndsFullyOpaqueWithoutMargins) {
  Gtk::Window window;
  window.set_default_size(400, 300);
  Navigator nav;
  window.add(nav);
  window.show_all();
  nav.push(page("a"), PageTransition::none);
  nav.push(page("b"), PageTransition::fadeScale);
  EXPECT_LT(nav.top()->get_opacity(), 0.5);
  pumpFor(Navigator::kFadeScaleMs + 150);
  EXPECT_DOUBLE_EQ(nav.top()->get_opacity(), 1.0);
  EXPECT_EQ(nav.top()->get_margin_start(), 0);
  EXPECT_EQ(nav.top()->get_margin_top(), 0);
}

// A press on the content keeps the dialog; a press on the barrier closes it with no result;
// closing from the content hands its result to the caller.
TEST_F(ShellTest, BlurredDialogClosesOnlyFromOutsideOrWithAResult) {
  Gtk::Window window;
  window.set_default_size(600, 400);
  AppOverlay overlay;
  Gtk::Label pageLabel("page under the dialog");
  overlay.setContent(pageLabel);
  window.add(overlay);
  window.show_all();
  plugins_test::settle();

  auto pressOn = [](Gtk::Widget& widget) {
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = static_cast<GdkWindow*>(g_object_ref(widget.get_window()->gobj()));
    event->button.button = 1;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(
                                    gdk_display_get_default())));
    const bool handled = gtk_widget_event(widget.gobj(), event);
    gdk_event_free(event);
    return handled;
  };

  Gtk::Button* inside = nullptr;
  DialogHandle* handle = nullptr;
  auto first = overlay.showBlurredDialog([&](DialogHandle& h) {
    handle = &h;
    auto box = std::make_unique<Gtk::Button>("OK");
    inside = box.get();
    return box;
  });
  ASSERT_TRUE(plugins_test::waitViewable(overlay.dialogBarrier()->gobj()));
  ASSERT_TRUE(overlay.dialogOpen());
  ASSERT_NE(overlay.dialogContent(), nullptr);
  // Pressing the content's holder is swallowed there.
  pressOn(*overlay.dialogContent()->get_parent());
  EXPECT_TRUE(overlay.dialogOpen());
  pressOn(*overlay.dialogBarrier());
  EXPECT_FALSE(overlay.dialogOpen());
  EXPECT_TRUE(first.isCompleted());

  auto second = overlay.showBlurredDialog([&](DialogHandle& h) {
    handle = &h;
    return std::make_unique<Gtk::Label>("pick");
  });
  plugins_test::settle();
  handle->close(std::string("2026-12-01"));
  EXPECT_FALSE(overlay.dialogOpen());
  std::any picked;
  engine::spawn([](engine::Future<std::any> f, std::any* out) -> engine::Task<void> {
    *out = co_await f;
  }(second, &picked));
  plugins_test::settle();
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(std::any_cast<std::string>(picked), "2026-12-01");
  (void)inside;
}

TEST_F(ShellTest, SnackBarShowsTheLatestMessageAndItsKind) {
  AppOverlay overlay;
  overlay.showSnackBar("Saved", SnackKind::plain, 50);
  EXPECT_TRUE(overlay.snackBarVisible());
  EXPECT_FALSE(overlay.snackBarIsError());
  overlay.showSnackBar("Could not save", SnackKind::error, 50);
  EXPECT_EQ(overlay.snackBarText(), "Could not save");
  EXPECT_TRUE(overlay.snackBarIsError());
  pumpFor(120);
  EXPECT_FALSE(overlay.snackBarVisible());
}

TEST(GaussianBlur, SpreadsASinglePointSymmetricallyAndKeepsFlatAreas) {
  const int w = 41, h = 41, stride = w * 4;
  std::vector<std::uint8_t> px(stride * h, 0);
  auto at = [&](int x, int y) { return px[y * stride + x * 4 + 1]; };
  px[20 * stride + 20 * 4 + 1] = 255;
  // A flat block in one corner stays flat inside.
  gaussianBlurArgb32(px.data(), w, h, stride, 2.0);
  EXPECT_LT(at(20, 20), 255);
  EXPECT_GT(at(20, 20), at(22, 20));
  EXPECT_EQ(at(18, 20), at(22, 20));
  EXPECT_EQ(at(20, 17), at(20, 23));
  EXPECT_EQ(at(0, 0), 0);

  std::vector<std::uint8_t> flat(stride * h, 200);
  gaussianBlurArgb32(flat.data(), w, h, stride, 8.0);
  EXPECT_EQ(flat[10 * stride + 10 * 4], 200);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST_F(ShellTest, PlaceholdersAndGlassElementsDrawInBothThemes) {
  for (const AppTheme* theme : {&AppTheme::dark(), &AppTheme::light()}) {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(theme->toCss());
    auto screen = Gdk::Screen::get_default();
    Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    Gtk::Window window;
    window.set_default_size(500, 900);
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 6);
    FeedShimmerList feed;
    SavedItemCardShimmer saved;
    SegmentsShimmer segments;
    Gtk::Label text("inside");
    GlassCard card(text, GlassCard::Options{.margin = 4, .radius = 18, .borderColor = "#6322e0"});
    GlassActionButton listen("media-playback-start-symbolic", std::string("Listen"), {.primary = true});
    GlassActionButton iconOnly("bookmark-new-symbolic", std::nullopt, {});
    column.pack_start(feed, false, false);
    column.pack_start(saved, false, false);
    column.pack_start(segments, false, false);
    column.pack_start(card, false, false);
    column.pack_start(listen, false, false);
    iconOnly.set_halign(Gtk::ALIGN_START);
    column.pack_start(iconOnly, false, false);
    window.add(column);
    window.show_all();
    plugins_test::settle();
    EXPECT_EQ(listen.labelText(), "Listen");
    EXPECT_EQ(iconOnly.get_allocated_width(), 40);
    iconOnly.setSelected(true);
    EXPECT_TRUE(iconOnly.get_style_context()->has_class("vt-selected"));
    // The shimmer reads the theme's placeholder colour.
    Gdk::RGBA base;
    ASSERT_TRUE(feed.get_style_context()->lookup_color("vt_shimmer_base", base));
    EXPECT_EQ(base.to_string(), theme->mode == ThemeMode::dark ? "rgb(33,33,33)" : "rgb(233,236,239)");
    Gtk::StyleContext::remove_provider_for_screen(screen, css);
  }
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST_F(ShellTest, ActionLabelShrinksToFitAndGrowsBack) {
  Gtk::Window window;
  Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
  GlassActionButton button("emblem-shared-symbolic", std::string("Поділитися з друзями"), {.compact = true});
  box.pack_start(button, true, true);
  window.add(box);
  window.set_default_size(110, 40);
  window.show_all();
  auto pumpFor = [](int ms) {
    const gint64 end = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(2000);
    }
  };
  pumpFor(300);
  EXPECT_LT(button.labelScale(), 1.0);
  EXPECT_GE(button.labelScale(), 0.7);
  window.resize(600, 40);
  pumpFor(300);
  EXPECT_DOUBLE_EQ(button.labelScale(), 1.0);
}

}  // namespace
}  // namespace vantrel
