/*
 * Drives the shared desktop widgets as real GTK widgets, with the app's dark theme loaded in
 * SetUp. The title bar runs over a FakeWindow that records what the bar asks of the window and can
 * raise window events the way the system would. The pill toggle and the language chips are checked
 * through their click callbacks and the vt-selected style class. ColumnText is measured against a
 * plain Gtk::Label set up identically. press sends synthetic button events straight to a widget,
 * so drag and double-click handling run without moving a real pointer. The last test needs no
 * widgets and checks localized strings.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/core/common_widgets/column_text.h"
#include "app/core/common_widgets/desktop_linking_notice.h"
#include "app/core/common_widgets/desktop_pill_toggle.h"
#include "app/core/common_widgets/desktop_title_bar.h"
#include "app/core/common_widgets/language_toggle.h"
#include "app/core/theme/app_theme.h"
#include "app/l10n/app_localizations.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

// Records what the title bar asks of the window and lets the test raise window events.
class FakeWindow : public engine::WindowManager {
 public:
  // The requests in the order the bar made them. Only minimize, maximize, unmaximize, close and
  // drag are recorded; every other override does nothing.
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
  // A maximise both changes what isMaximized reports and raises the window event, so the bar gets
  // the same notification it gets from outside changes.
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

class CommonWidgetsTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();  // idempotent; the app does the same when it loads
    // The theme goes in at application priority, so classes such as vt-selected style these
    // widgets as they do in the app.
    auto css = Gtk::CssProvider::create();
    css->load_from_data(AppTheme::dark().toCss());
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }

  // Sends a synthetic primary-button press of the given kind to a widget's window.
  static void press(Gtk::Widget& widget, GdkEventType type) {
    // The event takes its own reference on the widget's GdkWindow, which gdk_event_free releases.
    // The device is set to the default seat's pointer so handlers that look at the device find
    // one.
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
  ASSERT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(bar.gobj())));

  EXPECT_TRUE(bar.maximized());
  EXPECT_EQ(bar.maximizeIconName(), "window-restore-symbolic");
  EXPECT_EQ(bar.maximizeButton().get_tooltip_text(), "Restore");

  // A double click on the title area of a maximised window restores it.
  press(bar, GDK_2BUTTON_PRESS);
  // Only a GDK_2BUTTON_PRESS was sent, with no single press before it, so the restore is the only
  // request and no drag is recorded.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"unmaximize"}));
  EXPECT_FALSE(bar.maximized());
  EXPECT_EQ(bar.maximizeIconName(), "window-maximize-symbolic");
  EXPECT_EQ(bar.maximizeButton().get_tooltip_text(), "Maximize");

  // Maximised from elsewhere (the window manager's own shortcut): the bar follows the event.
  window.stream.add(engine::WindowEvent::maximize);
  // The bar updates from the stream alone; no button was touched for this change.
  EXPECT_TRUE(bar.maximized());
  EXPECT_EQ(bar.maximizeIconName(), "window-restore-symbolic");
}

TEST_F(CommonWidgetsTest, TitleBarButtonsAndDragArea) {
  FakeWindow window;
  Gtk::Window top;
  DesktopTitleBar bar(&window, lookupAppLocalizations("uk"));
  top.add(bar);
  top.show_all();
  ASSERT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(bar.gobj())));

  // A single press on the bar starts a window drag, which is why "drag" comes first in the
  // expected list.
  press(bar, GDK_BUTTON_PRESS);
  bar.minimizeButton().clicked();
  // Two clicks in a row toggle: the first maximises, and the second restores because the first
  // left the window maximised.
  bar.maximizeButton().clicked();
  bar.maximizeButton().clicked();
  bar.closeButton().clicked();
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"drag", "minimize", "maximize", "unmaximize", "close"}));
  // Caption tooltips stay English whatever the language; they double as accessible names.
  EXPECT_EQ(bar.minimizeButton().get_tooltip_text(), "Minimize");
  EXPECT_EQ(bar.closeButton().get_accessible()->get_name(), "Close");
  // The bar is allocated exactly its fixed height, not stretched to fill the window.
  EXPECT_EQ(bar.get_allocated_height(), DesktopTitleBar::kHeight);
}

TEST_F(CommonWidgetsTest, TitleBarWithoutWindowFacilityDoesNothing) {
  // With no window manager the buttons make no calls, and the bar stays unmaximised.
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
  // Tab 0 carries vt-selected after the last tap. setSelected below moves the class to tab 1
  // without a tap.
  EXPECT_TRUE(pill.tab(0).get_style_context()->has_class("vt-selected"));
  pill.setSelected(1);
  EXPECT_FALSE(pill.tab(0).get_style_context()->has_class("vt-selected"));
  EXPECT_TRUE(pill.tab(1).get_style_context()->has_class("vt-selected"));
}

TEST_F(CommonWidgetsTest, LanguageToggleListsUkEnEsWhateverTheCurrentLanguage) {
  // The chip order and labels are UK, EN, ES for every current value. Only vt-selected moves to
  // the chip whose label equals current; for "EN", chip 1 alone has it.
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
    // Chip 2 reports "ES" even on the pass where ES is already current, and picked is fresh for
    // each pass.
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

// Column text answers widths without laying its text out, yet wraps to exactly the heights a plain
// label of the same text and settings has: cards and the reader keep their look.
TEST_F(CommonWidgetsTest, ColumnTextWrapsToTheHeightsOfAPlainLabel) {
  const std::string latin =
      "Researchers unveil a new approach to grid-scale storage that could reshape how cities "
      "keep the lights on, with pilot plants due next year and a control system that bids "
      "into the day-ahead market.";
  std::string cyrillic;
  for (int i = 0; i < 6; ++i) cyrillic += "Дослідники представили новий підхід до зберігання. ";
  struct Case {
    const char* name;
    const std::string* text;
    int lines;          // 0: as many as it takes
    double lineHeight;  // 0: the font's own
  };
  const Case cases[] = {
      {"wrapped", &latin, 0, 0},
      {"two lines, ellipsized", &latin, 2, 0},
      {"reading line height", &latin, 0, 1.5},
      {"cyrillic", &cyrillic, 0, 0},
  };
  // Both widgets get the same text, wrap mode, alignment, line limit with end ellipsis and
  // line-height attribute, so any difference in height comes from ColumnText itself.
  auto configure = [](Gtk::Label& label, const Case& c) {
    label.set_text(*c.text);
    label.set_line_wrap(true);
    label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label.set_xalign(0.0);
    if (c.lines) {
      label.set_lines(c.lines);
      label.set_ellipsize(Pango::ELLIPSIZE_END);
    }
    if (c.lineHeight > 0) {
      // The label holds its own reference to the attribute list, so this one is dropped straight
      // after.
      PangoAttrList* attrs = pango_attr_list_new();
      pango_attr_list_insert(attrs, pango_attr_line_height_new(c.lineHeight));
      gtk_label_set_attributes(label.gobj(), attrs);
      pango_attr_list_unref(attrs);
    }
  };
  for (const auto& c : cases) {
    ColumnText column;
    Gtk::Label plain;
    configure(column, c);
    configure(plain, c);
    column.show();
    plain.show();
    int min = 0, nat = 0;
    column.get_preferred_width(min, nat);
    // The minimum width is the fixed kMinimumWidth whatever the text. The natural width for a
    // 900-pixel height is the same value, so width queries do not depend on the text's length.
    EXPECT_EQ(min, ColumnText::kMinimumWidth) << c.name;
    column.get_preferred_width_for_height(900, min, nat);
    EXPECT_EQ(nat, ColumnText::kMinimumWidth) << c.name;
    // Both minimum and natural heights must match the label exactly at the narrowest width and at
    // two wider ones.
    for (int width : {ColumnText::kMinimumWidth, 300, 630}) {
      int columnMin = 0, columnNat = 0, plainMin = 0, plainNat = 0;
      column.get_preferred_height_for_width(width, columnMin, columnNat);
      plain.get_preferred_height_for_width(width, plainMin, plainNat);
      EXPECT_EQ(columnNat, plainNat) << c.name << " at " << width;
      EXPECT_EQ(columnMin, plainMin) << c.name << " at " << width;
    }
    // More than one line at the narrow width: the comparison above is about wrapping.
    int narrow = 0, wide = 0, ignored = 0;
    column.get_preferred_height_for_width(ColumnText::kMinimumWidth, ignored, narrow);
    // At 20000 pixels each case needs fewer lines. For the two-line ellipsized case that means two
    // lines at the narrow width against one at the wide, so narrow > wide.
    column.get_preferred_height_for_width(20000, ignored, wide);
    EXPECT_GT(narrow, wide) << c.name;
  }
}

// Plain string lookups with no widgets, so this test runs without the fixture. "VTL Originals" is
// the same in English and Spanish, and the title bar reads "Vantrel" in all three languages.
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
