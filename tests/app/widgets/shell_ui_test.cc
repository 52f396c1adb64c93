#include <gtest/gtest.h>
#include <gtkmm.h>

#include <any>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/core/common_widgets/app_overlay.h"
#include "app/core/common_widgets/gaussian_blur.h"
#include "app/core/common_widgets/glass.h"
#include "app/core/common_widgets/shimmer.h"
#include "app/core/navigation/navigator.h"
#include "app/core/shortcuts/app_shortcuts.h"
#include "app/core/shortcuts/shortcuts_window.h"
#include "app/core/theme/app_theme.h"
#include "app/l10n/app_localizations.h"
#include "engine/task.h"
#include "tests/app/support/app_stylesheet.h"
#include "tests/support/loop_pump.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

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

class ShellTest : public vantrel_test::UiTest {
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

  // Pages that left are destroyed once their transitions have run (however slowly this build runs
  // them: the wait is bounded, not timed).
  vantrel_test::pumpUntil([&] { return nav.leavingCount() == 0 && CountedPage::alive == 1; }, 10s);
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
  vantrel_test::pumpFor(std::chrono::milliseconds(Navigator::kFadeScaleMs + 150));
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
  vantrel_test::syncDisplay();

  auto pressOn = [](Gtk::Widget& widget) {
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = static_cast<GdkWindow*>(g_object_ref(widget.get_window()->gobj()));
    event->button.button = 1;
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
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
  ASSERT_TRUE(vantrel_test::waitViewable(overlay.dialogBarrier()->gobj()));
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
  vantrel_test::syncDisplay();
  handle->close(std::string("2026-12-01"));
  EXPECT_FALSE(overlay.dialogOpen());
  std::any picked;
  engine::spawn([](engine::Future<std::any> f, std::any* out) -> engine::Task<void> {
    *out = co_await f;
  }(second, &picked));
  vantrel_test::syncDisplay();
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
  vantrel_test::pumpFor(120ms);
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

// The desktop's columns are shares of one homogeneous grid, so a placeholder that insists on more
// than its column has widens the whole window by the same factor. Loading outlines must fit the
// left column of the smallest window (a quarter of 1150 px) and keep their drawn sizes when there
// is room.
TEST_F(ShellTest, LoadingOutlinesFitTheNarrowestColumnAndKeepTheirSizeWhenThereIsRoom) {
  const int narrowest = 1150 / 4;
  FeedShimmerList feed;
  SavedItemCardShimmer saved;
  SegmentsShimmer segments;
  for (Gtk::Widget* outline : std::initializer_list<Gtk::Widget*>{&feed, &saved, &segments}) {
    int minimum = 0, natural = 0;
    outline->get_preferred_width(minimum, natural);
    EXPECT_LE(minimum, narrowest) << G_OBJECT_TYPE_NAME(outline->gobj());
  }
  Gtk::Window window;
  window.set_default_size(500, 900);
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  column.pack_start(segments, false, false);
  window.add(column);
  window.show_all();
  vantrel_test::syncDisplay();
  // Two 200-wide card outlines side by side, as the real carousel's first cards.
  int cards = 0;
  std::function<void(Gtk::Widget&)> count = [&](Gtk::Widget& w) {
    if (dynamic_cast<ShimmerBox*>(&w) && w.get_allocated_height() == 292) {
      ++cards;
      EXPECT_EQ(w.get_allocated_width(), 200);
    }
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : c->get_children()) count(*child);
    }
  };
  count(segments);
  EXPECT_EQ(cards, 4);
}

TEST_F(ShellTest, PlaceholdersAndGlassElementsDrawInBothThemes) {
  for (const AppTheme* theme : {&AppTheme::dark(), &AppTheme::light()}) {
    vantrel_test::ScopedAppStylesheet stylesheet(*theme);
    Gtk::Window window;
    window.set_default_size(500, 900);
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 6);
    FeedShimmerList feed;
    SavedItemCardShimmer saved;
    SegmentsShimmer segments;
    Gtk::Label text("inside");
    GlassCard card(text, GlassCard::Options{.margin = 4, .radius = 18, .borderColor = "#6322e0"});
    GlassActionButton listen("media-playback-start-symbolic", std::string("Listen"),
                             {.primary = true});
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
    vantrel_test::syncDisplay();
    EXPECT_EQ(listen.labelText(), "Listen");
    EXPECT_EQ(iconOnly.get_allocated_width(), 40);
    iconOnly.setSelected(true);
    EXPECT_TRUE(iconOnly.get_style_context()->has_class("vt-selected"));
    // The shimmer reads the theme's placeholder colour.
    Gdk::RGBA base;
    ASSERT_TRUE(feed.get_style_context()->lookup_color("vt_shimmer_base", base));
    EXPECT_EQ(base.to_string(),
              theme->mode == ThemeMode::dark ? "rgb(33,33,33)" : "rgb(233,236,239)");
  }
}

// The label keeps its size while it fits, shrinks down to 70 % beside the icon, then the icon makes
// way for it; as the button widens again the icon comes back and the label grows to full size.
TEST_F(ShellTest, ActionLabelShrinksThenDropsTheIconAndGrowsBack) {
  Gtk::Window window;
  Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
  GlassActionButton button("emblem-shared-symbolic", std::string("Поділитися з друзями"),
                           {.compact = true});
  box.pack_start(button, true, true);
  window.add(box);
  window.set_default_size(600, 40);
  window.show_all();
  vantrel_test::pumpFor(300ms);
  ASSERT_DOUBLE_EQ(button.labelScale(), 1.0);
  ASSERT_TRUE(button.iconShown());

  // Widths inside the button's padding and border, measured at full size.
  const int label = button.labelNaturalWidth();
  const int iconRoom = button.iconRoom();
  auto style = button.get_style_context();
  const Gtk::Border padding = style->get_padding(style->get_state());
  const Gtk::Border border = style->get_border(style->get_state());
  const int chrome =
      padding.get_left() + padding.get_right() + border.get_left() + border.get_right();
  ASSERT_GT(label, 40);

  struct Step {
    const char* name;
    int room;  // width for the label and the icon inside the button's chrome
    bool iconShown;
    double minScale, maxScale;
  };
  const Step steps[] = {
      {"fits beside the icon", label + iconRoom + 20, true, 1.0, 1.0},
      {"shrinks beside the icon", iconRoom + label * 85 / 100, true, 0.8, 0.9},
      {"the icon makes way", iconRoom + label * 60 / 100, false, 0.7, 1.0},
      {"grows back", label + iconRoom + 20, true, 1.0, 1.0},
  };
  for (const auto& step : steps) {
    button.set_size_request(step.room + chrome, -1);
    window.resize(1, 40);
    vantrel_test::pumpFor(300ms);
    EXPECT_EQ(button.iconShown(), step.iconShown) << step.name;
    EXPECT_GE(button.labelScale(), step.minScale - 0.02) << step.name;
    EXPECT_LE(button.labelScale(), step.maxScale + 0.02) << step.name;
  }
}

// The button paints its icon and its label itself: both show where they are laid out, a label
// taken away leaves its place bare, and the label names the button for assistive technologies.
TEST_F(ShellTest, ActionButtonPaintsItsIconAndLabelAndNamesItself) {
  vantrel_test::ScopedAppStylesheet stylesheet(AppTheme::light());
  Gtk::Window window;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 4);
  GlassActionButton both("media-playback-start-symbolic", std::string("Listen"), {});
  GlassActionButton iconAlone("media-playback-start-symbolic", std::string(), {});
  GlassActionButton bare("", std::string(), {});
  for (auto* button : {&both, &iconAlone, &bare}) {
    button->set_halign(Gtk::ALIGN_START);
    column.pack_start(*button, false, false);
  }
  window.add(column);
  window.show_all();
  vantrel_test::syncDisplay();

  // Room for the label beside the icon.
  int minimum = 0, withLabel = 0, iconOnly = 0;
  both.get_preferred_width(minimum, withLabel);
  iconAlone.get_preferred_width(minimum, iconOnly);
  ASSERT_GT(both.labelNaturalWidth(), 20);
  EXPECT_GE(withLabel, iconOnly + both.labelNaturalWidth());
  EXPECT_LT(minimum, withLabel);
  EXPECT_EQ(both.get_accessible()->get_name(), "Listen");

  // A bigger font widens the least room the button takes (an ellipsis beside the icon), also once
  // that was measured in the old font.
  {
    int least = 0, natural = 0, widened = 0;
    both.get_preferred_width(least, natural);
    auto bigger = Gtk::CssProvider::create();
    bigger->load_from_data("* { font-size: 40px; }");
    both.get_style_context()->add_provider(bigger, GTK_STYLE_PROVIDER_PRIORITY_USER);
    vantrel_test::pumpFor(100ms);
    both.get_preferred_width(widened, natural);
    EXPECT_GT(widened, least + 10);
    both.get_style_context()->remove_provider(bigger);
    vantrel_test::pumpFor(100ms);
    both.get_preferred_width(widened, natural);
    EXPECT_EQ(widened, least);
  }

  // Columns of the button's middle band painted differently from a bare button of its size.
  const int w = both.get_allocated_width(), h = both.get_allocated_height();
  // Laid out again after each change, before it is drawn.
  auto settle = [] {
    vantrel_test::syncDisplay();
    vantrel_test::pumpFor(100ms);
  };
  bare.set_size_request(w, h);
  settle();
  auto render = [&](Gtk::Widget& widget) {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(widget.gobj(), cr->cobj());
    surface->flush();
    return surface;
  };
  auto inkColumns = [&](Gtk::Widget& widget) {
    auto drawn = render(widget), empty = render(bare);
    std::vector<bool> ink(w, false);
    for (int y = h / 2 - 5; y <= h / 2 + 5; ++y) {
      for (int x = 0; x < w; ++x) {
        const unsigned char* a = drawn->get_data() + y * drawn->get_stride() + x * 4;
        const unsigned char* b = empty->get_data() + y * empty->get_stride() + x * 4;
        for (int c = 0; c < 4; ++c) {
          if (std::abs(a[c] - b[c]) > 40) ink[x] = true;
        }
      }
    }
    return ink;
  };
  auto anyInk = [](const std::vector<bool>& ink, int from, int to) {
    for (int x = std::max(0, from); x < std::min<int>(to, ink.size()); ++x) {
      if (ink[x]) return true;
    }
    return false;
  };
  auto style = both.get_style_context();
  const Gtk::Border padding = style->get_padding(style->get_state());
  const Gtk::Border border = style->get_border(style->get_state());
  const int left = padding.get_left() + border.get_left();
  const int right = w - padding.get_right() - border.get_right();
  const int labelStart = left + both.iconRoom();
  auto ink = inkColumns(both);
  EXPECT_TRUE(anyInk(ink, left, labelStart)) << "no icon";
  EXPECT_TRUE(anyInk(ink, labelStart, right)) << "no label";
  EXPECT_FALSE(anyInk(ink, 0, left - 1)) << "drawn over the padding";

  both.set_size_request(w, h);
  both.setLabel("");
  settle();
  // The icon alone, centred.
  ink = inkColumns(both);
  EXPECT_TRUE(anyInk(ink, w / 2 - 3, w / 2 + 3)) << "the icon went with the label";
  EXPECT_FALSE(anyInk(ink, left, w / 2 - 12)) << "the label is still drawn";
  EXPECT_FALSE(anyInk(ink, w / 2 + 12, right)) << "the label is still drawn";
  both.setLabel("Playing");
  vantrel_test::syncDisplay();
  EXPECT_EQ(both.get_accessible()->get_name(), "Playing");

  // Hovered or focused, the button settles: its restyle does not set off another one.
  int restyles = 0;
  both.signal_style_updated().connect([&] { ++restyles; });
  both.set_state_flags(Gtk::STATE_FLAG_PRELIGHT | Gtk::STATE_FLAG_FOCUSED, false);
  vantrel_test::pumpFor(300ms);
  restyles = 0;
  vantrel_test::pumpFor(300ms);
  EXPECT_EQ(restyles, 0);
}

void collectShortcuts(Gtk::Widget& widget, std::map<std::string, std::string>& out,
                      std::vector<std::string>& groups) {
  if (auto* row = dynamic_cast<Gtk::ShortcutsShortcut*>(&widget)) {
    out[row->property_accelerator().get_value()] = row->property_title().get_value();
  }
  if (auto* group = dynamic_cast<Gtk::ShortcutsGroup*>(&widget)) {
    groups.push_back(group->property_title().get_value());
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (auto* child : container->get_children()) collectShortcuts(*child, out, groups);
  }
}

// The one window lists exactly the shortcut table, relabelled in place for each language.
TEST_F(ShellTest, ShortcutsWindowListsTheWholeTableInTheLanguage) {
  auto& shortcuts = AppShortcutsWindow::instance();
  ASSERT_EQ(&shortcuts, &AppShortcutsWindow::instance());
  for (const char* lang : {"en", "uk", "es"}) {
    const auto& texts = lookupAppLocalizations(lang);
    shortcuts.setTexts(texts);
    auto* window = &shortcuts.window();
    window->show();
    vantrel_test::pumpFor(50ms);
    EXPECT_EQ(window->get_title(), std::string(texts.shortcutsTitle()));
    ASSERT_NE(shortcuts.headerTitle(), nullptr);
    EXPECT_EQ(shortcuts.headerTitle()->get_text(), std::string(texts.shortcutsTitle()));

    std::map<std::string, std::string> listed;
    std::vector<std::string> groups;
    collectShortcuts(*window, listed, groups);
    EXPECT_EQ(groups, (std::vector<std::string>{std::string(texts.shortcutsGroupPlayback()),
                                                std::string(texts.shortcutsGroupGeneral())}));
    std::map<std::string, std::string> expected;
    for (const auto& s : appShortcuts()) {
      expected[s.accelerator] = (texts.*s.title)();
      // The accelerator shown is the key the handler matches.
      guint key = 0;
      GdkModifierType mods{};
      gtk_accelerator_parse(s.accelerator, &key, &mods);
      EXPECT_EQ(key, s.keyval) << s.accelerator;
      EXPECT_EQ((mods & GDK_CONTROL_MASK) != 0, s.control) << s.accelerator;
    }
    EXPECT_EQ(listed, expected) << lang;
    window->hide();
  }
}

}  // namespace
}  // namespace vantrel
