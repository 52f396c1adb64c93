#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/core/common_widgets/desktop_linking_notice.h"
#include "app/core/common_widgets/desktop_pill_toggle.h"
#include "app/core/common_widgets/desktop_title_bar.h"
#include "app/core/common_widgets/language_toggle.h"
#include "app/core/theme/app_theme.h"
#include "app/l10n/app_localizations.h"
#include "tests/plugins/ui_support.h"

namespace vantrel {
namespace {

// Records what the title bar asks of the window and lets the test raise window events.
class FakeWindow : public engine::WindowManager {
 public:
  std::vector<std::string> calls;
  bool maximizedNow = false;
  engine::Stream<engine::WindowEvent> stream;

  engine::Task<void> ensureInitialized() override { co_return; }
  engine::Task<void> waitUntilReadyToShow() override { co_return; }
  void setTitleBarStyle(engine::TitleBarStyle, bool) override {}
  void setSize(engine::WindowSize) override {}
  engine::WindowSize size() const override { return {}; }
  void setMinimumSize(engine::WindowSize) override {}
  void center() override {}
  void setBackgroundColor(engine::Rgba) override {}
  void setSkipTaskbar(bool) override {}
  void setTitle(const std::string&) override {}
  std::string title() const override { return {}; }
  void show() override {}
  void focus() override {}
  void minimize() override { calls.push_back("minimize"); }
  void maximize() override {
    calls.push_back("maximize");
    maximizedNow = true;
    stream.add(engine::WindowEvent::maximize);
  }
  void unmaximize() override {
    calls.push_back("unmaximize");
    maximizedNow = false;
    stream.add(engine::WindowEvent::unmaximize);
  }
  bool isMaximized() const override { return maximizedNow; }
  void close() override { calls.push_back("close"); }
  void startDragging() override { calls.push_back("drag"); }
  engine::Stream<engine::WindowEvent>& events() override { return stream; }
};

class CommonWidgetsTest : public plugins_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();  // idempotent; the app does the same when it loads
    auto css = Gtk::CssProvider::create();
    css->load_from_data(AppTheme::dark().toCss());
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }

  // Sends a synthetic primary-button press of the given kind to a widget's window.
  static void press(Gtk::Widget& widget, GdkEventType type) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = static_cast<GdkWindow*>(g_object_ref(widget.get_window()->gobj()));
    event->button.button = 1;
    event->button.x = 40;
    event->button.y = 10;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(widget.gobj(), event);
    gdk_event_free(event);
  }
};

TEST_F(CommonWidgetsTest, TitleBarMaximiseIconFollowsTheWindow) {
  FakeWindow window;
  window.maximizedNow = true;  // already maximised when the bar is built
  const auto& en = lookupAppLocalizations("en");
  Gtk::Window top;
  DesktopTitleBar bar(&window, en);
  top.add(bar);
  top.show_all();
  ASSERT_TRUE(plugins_test::waitViewable(GTK_WIDGET(bar.gobj())));

  EXPECT_TRUE(bar.maximized());
  EXPECT_EQ(bar.maximizeIconName(), "window-restore-symbolic");
  EXPECT_EQ(bar.maximizeButton().get_tooltip_text(), "Restore");

  // A double click on the title area of a maximised window restores it.
  press(bar, GDK_2BUTTON_PRESS);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"unmaximize"}));
  EXPECT_FALSE(bar.maximized());
  EXPECT_EQ(bar.maximizeIconName(), "window-maximize-symbolic");
  EXPECT_EQ(bar.maximizeButton().get_tooltip_text(), "Maximize");

  // Maximised from elsewhere (the window manager's own shortcut): the bar follows the event.
  window.stream.add(engine::WindowEvent::maximize);
  EXPECT_TRUE(bar.maximized());
  EXPECT_EQ(bar.maximizeIconName(), "window-restore-symbolic");
}

TEST_F(CommonWidgetsTest, TitleBarButtonsAndDragArea) {
  FakeWindow window;
  Gtk::Window top;
  DesktopTitleBar bar(&window, lookupAppLocalizations("uk"));
  top.add(bar);
  top.show_all();
  ASSERT_TRUE(plugins_test::waitViewable(GTK_WIDGET(bar.gobj())));

  press(bar, GDK_BUTTON_PRESS);
  bar.minimizeButton().clicked();
  bar.maximizeButton().clicked();
  bar.maximizeButton().clicked();
  bar.closeButton().clicked();
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"drag", "minimize", "maximize", "unmaximize", "close"}));
  // Caption tooltips stay English whatever the language; they double as accessible names.
  EXPECT_EQ(bar.minimizeButton().get_tooltip_text(), "Minimize");
  EXPECT_EQ(bar.closeButton().get_accessible()->get_name(), "Close");
  EXPECT_EQ(bar.get_allocated_height(), DesktopTitleBar::kHeight);
}

TEST_F(CommonWidgetsTest, TitleBarWithoutWindowFacilityDoesNothing) {
  DesktopTitleBar bar(nullptr, lookupAppLocalizations("en"));
  bar.maximizeButton().clicked();
  bar.closeButton().clicked();
  EXPECT_FALSE(bar.maximized());
}

TEST_F(CommonWidgetsTest, PillToggleReportsEveryTapAndShowsTheSelection) {
  std::vector<int> taps;
  const auto& es = lookupAppLocalizations("es");
  DesktopPillToggle pill(std::string(es.desktopTabNewsFeed()),
                         std::string(es.desktopTabOriginals()), 0,
                         [&](int index) { taps.push_back(index); });
  EXPECT_EQ(pill.label(0), "Noticias");
  EXPECT_EQ(pill.label(1), "VTL Originals");
  pill.tab(1).clicked();
  pill.tab(0).clicked();  // already selected: still reported
  EXPECT_EQ(taps, (std::vector<int>{1, 0}));
  EXPECT_TRUE(pill.tab(0).get_style_context()->has_class("vt-selected"));
  pill.setSelected(1);
  EXPECT_FALSE(pill.tab(0).get_style_context()->has_class("vt-selected"));
  EXPECT_TRUE(pill.tab(1).get_style_context()->has_class("vt-selected"));
}

TEST_F(CommonWidgetsTest, LanguageToggleListsUkEnEsWhateverTheCurrentLanguage) {
  for (const char* current : {"UK", "EN", "ES"}) {
    std::vector<std::string> picked;
    LanguageToggle toggle(current, [&](const std::string& code) { picked.push_back(code); });
    std::vector<std::string> labels;
    for (size_t i = 0; i < 3; ++i) {
      labels.push_back(toggle.chip(i).get_label());
      EXPECT_EQ(toggle.chip(i).get_style_context()->has_class("vt-selected"),
                labels.back() == current)
          << current;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"UK", "EN", "ES"}));
    toggle.chip(2).clicked();
    EXPECT_EQ(picked, (std::vector<std::string>{"ES"}));
  }
}

TEST_F(CommonWidgetsTest, LinkingNoticeShowsItsMessage) {
  DesktopLinkingNotice notice("Link a second method first.");
  EXPECT_EQ(notice.message(), "Link a second method first.");
  notice.setMessage("Other");
  EXPECT_EQ(notice.message(), "Other");
}

TEST(DesktopTexts, ColumnTogglesInEveryLanguage) {
  struct Row {
    const char* lang;
    const char *digest, *segments, *feed, *originals;
  };
  const Row rows[] = {
      {"en", "My Digest", "Segments", "News Feed", "VTL Originals"},
      {"es", "Mi Digest", "Segmentos", "Noticias", "VTL Originals"},
      {"uk", "Мій дайджест", "Сегменти", "Стрічка новин", "Оригінали VTL"},
  };
  for (const auto& row : rows) {
    const auto& t = lookupAppLocalizations(row.lang);
    EXPECT_EQ(t.desktopTabMyDigest(), row.digest) << row.lang;
    EXPECT_EQ(t.desktopTabSegments(), row.segments) << row.lang;
    EXPECT_EQ(t.desktopTabNewsFeed(), row.feed) << row.lang;
    EXPECT_EQ(t.desktopTabOriginals(), row.originals) << row.lang;
    EXPECT_EQ(t.titleBarTitle(), "Vantrel") << row.lang;
  }
}

}  // namespace
}  // namespace vantrel
