/*
 * UI tests for the window manager plugin, run against a real GTK 3 display. A fixture builds a
 * toplevel window holding a box with a drawing area as the app's view. It creates the plugin for
 * that view only on first use and records every WindowEvent the plugin emits. Parameterised suites
 * check size and minimum size for each title bar style, and title bar switching at three widget
 * stages. The other tests cover centring, title and taskbar hint, calls made before the view has a
 * window, background colour, state and focus events, closing, waiting for the first frame,
 * dragging through XTest and plugin registration.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/facilities/app_links.h"
#include "engine/facilities/screen_info.h"
#include "engine/facilities/time_zone.h"
#include "engine/facilities/url_launcher.h"
#include "engine/plugin_registry.h"
#include "engine/testing/log_capture.h"
#include "engine/view.h"
#include "plugins/plugins.h"
#include "plugins/window_manager_plugin.h"
#include "tests/support/task_outcome.h"
#include "tests/support/ui_test.h"

#ifdef VANTREL_HAVE_XTEST
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#endif

namespace engine {
// How gtest shows sizes in failure messages.
void PrintTo(const WindowSize& s, std::ostream* os) {
  *os << s.width << "x" << s.height;
}
}  // namespace engine

namespace {

using engine::TitleBarStyle;
using engine::WindowEvent;
using engine::WindowSize;
using vantrel_test::pumpUntil;
using vantrel_test::syncDisplay;

// Uses the PrintTo overload above, giving text such as 800x600 for failure messages.
std::string text(const WindowSize& s) {
  return ::testing::PrintToString(s);
}

// A toplevel window holding a box, with the facility working for a widget inside the box (the
// view the app would live in).
class WindowTest : public vantrel_test::UiTest {
 protected:
  // Returns early when the base fixture failed fatally; the widget pointers then stay null and
  // TearDown skips destroying them.
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // The weak pointer sets window_ to null when the window is destroyed.
    // CloseIsReportedAndNotBlocked waits on that, and TearDown then skips a second destroy.
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    view_ = gtk_drawing_area_new();
    gtk_box_pack_start(GTK_BOX(box_), view_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
  }
  // The plugin is released before its window is destroyed.
  void TearDown() override {
    wm_.reset();
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    UiTest::TearDown();
  }

  // Created on first use, so a test can choose the widget stage at which the plugin first sees the
  // window. A bare wm() call does that without using the result.
  plugins::WindowManagerPlugin& wm() {
    if (!wm_) {
      wm_ = std::make_unique<plugins::WindowManagerPlugin>(view_);
      // The subscription is kept as a member, so the listener keeps appending to events_ for the
      // fixture's whole life.
      subscription_ = wm_->events().listen([this](const WindowEvent& e) { events_.push_back(e); });
    }
    return *wm_;
  }

  void showAndWait() {
    gtk_widget_show_all(GTK_WIDGET(window_));
    // Sizes and positions are only meaningful once the window is mapped; syncDisplay then lets the
    // server's replies arrive.
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); }));
    syncDisplay();
  }

  bool waitForSize(WindowSize expected) {
    // The server applies sizes asynchronously, so the test polls for up to five seconds instead of
    // checking once.
    return pumpUntil([&] { return wm().size() == expected; }, std::chrono::seconds(5));
  }

  GtkWindow* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* view_ = nullptr;
  std::unique_ptr<plugins::WindowManagerPlugin> wm_;
  std::vector<WindowEvent> events_;
  // Declared after events_, so it is destroyed before the vector its listener writes to.
  engine::Subscription subscription_;
};

// ---- geometry, for every title bar style ----------------------------------------------------

struct StyleCase {
  const char* label;
  TitleBarStyle style;
  // Passed to setTitleBarStyle alongside the style.
  bool buttons;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
  *os << c.label;
}

class GeometryTest : public WindowTest, public ::testing::WithParamInterface<StyleCase> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    // The style is set before the test body runs, so each size check happens under that style.
    wm().setTitleBarStyle(GetParam().style, GetParam().buttons);
  }
};

// GTK's own frame (title bar, resize edges) is not part of the size the app sets and reads.
TEST_P(GeometryTest, SizeRoundTrips) {
  // Before showing, size() reports what was asked for.
  wm().setSize({800, 600});
  EXPECT_EQ(wm().size(), (WindowSize{800, 600})) << "before showing";
  showAndWait();
  EXPECT_TRUE(waitForSize({800, 600})) << text(wm().size());

  struct Step {
    WindowSize requested, expected;
  };
  // Fractional sizes round to the nearest pixel: 640.4 gives 640 and 480.6 gives 481.
  for (const Step& step : {Step{{1024, 700}, {1024, 700}}, Step{{640.4, 480.6}, {640, 481}},
                           Step{{320, 240}, {320, 240}}}) {
    wm().setSize(step.requested);
    EXPECT_TRUE(waitForSize(step.expected))
        << "asked " << text(step.requested) << ", got " << text(wm().size());
  }
}

TEST_P(GeometryTest, MinimumSizeHoldsAgainstSmallerSizes) {
  // The minimum is set before the size, and the size is raised to it: asking for 100x100 gives
  // 400x300.
  wm().setMinimumSize({400, 300});
  wm().setSize({100, 100});
  showAndWait();
  EXPECT_TRUE(waitForSize({400, 300})) << text(wm().size());

  wm().setSize({500, 200});
  // Each dimension is clamped on its own: 500x200 keeps the width and raises the height, giving
  // 500x300.
  EXPECT_TRUE(waitForSize({500, 300})) << text(wm().size());

  // Zero lifts the limit again.
  wm().setMinimumSize({0, 0});
  wm().setSize({200, 150});
  EXPECT_TRUE(waitForSize({200, 150})) << text(wm().size());
}

INSTANTIATE_TEST_SUITE_P(TitleBars, GeometryTest,
                         ::testing::Values(StyleCase{"Normal", TitleBarStyle::normal, true},
                                           StyleCase{"Hidden", TitleBarStyle::hidden, false},
                                           StyleCase{"HiddenWithButtons", TitleBarStyle::hidden,
                                                     true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(WindowTest, CenterPlacesTheWindowInTheMiddleOfTheWorkarea) {
  // Before the window is shown, GTK places it when mapping.
  wm().center();
  // Before showing, center() can only set the window-position property, which GTK applies when
  // mapping.
  GtkWindowPosition position;
  g_object_get(window_, "window-position", &position, nullptr);
  EXPECT_EQ(position, GTK_WIN_POS_CENTER);

  wm().setSize({300, 200});
  showAndWait();
  // Moves the window away first, so a later match cannot come from where the window already was.
  gtk_window_move(window_, 3, 4);
  ASSERT_TRUE(pumpUntil([&] {
    int x, y;
    gtk_window_get_position(window_, &x, &y);
    return x == 3 && y == 4;
  }));

  // Resizing and centring in one go, as the app does at start-up: the centre is that of the new
  // size, which the window does not have yet.
  wm().setSize({640, 480});
  wm().center();
  GdkRectangle area;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(
      gdk_display_get_default(), gtk_widget_get_window(GTK_WIDGET(window_)));
  ASSERT_TRUE(monitor);
  gdk_monitor_get_workarea(monitor, &area);
  // Uses the requested 640x480, not the current 300x200. On a 1280x1024 workarea at 0,0 this gives
  // (1280-640)/2 = 320 and (1024-480)/2 = 272.
  int expectedX = area.x + (area.width - 640) / 2, expectedY = area.y + (area.height - 480) / 2;
  int x = 0, y = 0;
  EXPECT_TRUE(pumpUntil(
      [&] {
        gtk_window_get_position(window_, &x, &y);
        return x == expectedX && y == expectedY;
      },
      std::chrono::seconds(5)))
      << "at " << x << "," << y << ", expected " << expectedX << "," << expectedY;
}

// ---- window properties ----------------------------------------------------------------------

TEST_F(WindowTest, TitleAndTaskbarHint) {
  // Includes non-ASCII characters, so the UTF-8 title has to reach GTK unchanged.
  const std::string title = "Vantrel — Today’s briefing";
  wm().setTitle(title);
  EXPECT_EQ(wm().title(), title);
  EXPECT_STREQ(gtk_window_get_title(window_), title.c_str());

  // Setting true and then false checks both directions of the hint.
  for (bool skip : {true, false}) {
    wm().setSkipTaskbar(skip);
    EXPECT_EQ(gtk_window_get_skip_taskbar_hint(window_), skip);
  }
}

TEST_F(WindowTest, CallsBeforeTheViewIsInAWindowApplyOnceItIs) {
  // The label belongs to no window. ref_sink takes the floating reference, so the test owns the
  // label and unrefs it at the end.
  GtkWidget* orphan = g_object_ref_sink(gtk_label_new("view"));
  auto facility = std::make_unique<plugins::WindowManagerPlugin>(orphan);
  vantrel_test::TaskOutcome<void> ready;
  engine::TaskScope scope;
  // ensureInitialized stays pending while the view has no window.
  scope.spawn(vantrel_test::record(facility->ensureInitialized(), &ready));
  syncDisplay();
  EXPECT_FALSE(ready.done) << "there is no window yet";

  facility->setTitle("Later");
  facility->setSize({500, 400});
  facility->setSkipTaskbar(true);
  facility->show();
  // With no window the values are kept: title() and size() report them, and nothing is applied
  // yet.
  EXPECT_EQ(facility->window(), nullptr);
  EXPECT_EQ(facility->title(), "Later");
  EXPECT_EQ(facility->size(), (WindowSize{500, 400}));

  // Packing the label into the box gives it window_. window() reflects that at once, and the
  // stored calls are then applied.
  gtk_box_pack_start(GTK_BOX(box_), orphan, TRUE, TRUE, 0);
  EXPECT_EQ(facility->window(), window_);
  EXPECT_TRUE(pumpUntil([&] { return ready.done; }));
  EXPECT_FALSE(ready.error);
  EXPECT_STREQ(gtk_window_get_title(window_), "Later");
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(window_));
  EXPECT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); }));
  EXPECT_TRUE(pumpUntil([&] {
    return facility->size() == WindowSize{500, 400};
  })) << text(facility->size());

  // The facility follows the view into another window, and notices when it has none.
  GtkWidget* second = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The extra reference keeps the label alive while it has no parent; it is dropped once the
  // second window holds it.
  g_object_ref(orphan);
  gtk_container_remove(GTK_CONTAINER(box_), orphan);
  EXPECT_EQ(facility->window(), nullptr);
  gtk_container_add(GTK_CONTAINER(second), orphan);
  g_object_unref(orphan);
  EXPECT_EQ(facility->window(), GTK_WINDOW(second));
  facility->setTitle("Second");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(second)), "Second");
  // The earlier window keeps its old title; only the current window receives new calls.
  EXPECT_STREQ(gtk_window_get_title(window_), "Later");

  // Destroying the second window leaves the label alive through the test's own reference, and the
  // plugin reports no window.
  gtk_widget_destroy(second);
  EXPECT_EQ(facility->window(), nullptr);
  // The plugin is released before the test drops its last reference to the label.
  facility.reset();
  g_object_unref(orphan);
}

// ---- title bar ------------------------------------------------------------------------------

// When the style changes: before the window exists on screen, once it is realised (the launcher
// realises the view before the app runs), or while it is shown.
enum class Stage { unrealized, realized, shown };

// Gives the readable stage names that the suite uses as test names.
void PrintTo(Stage stage, std::ostream* os) {
  *os << (stage == Stage::unrealized ? "unrealized"
          : stage == Stage::realized ? "realized"
                                     : "shown");
}

class TitleBarTest : public WindowTest, public ::testing::WithParamInterface<Stage> {
 protected:
  void reachStage() {
    // Stage::unrealized does nothing, so the style change happens before any GdkWindow exists.
    if (GetParam() == Stage::realized) gtk_widget_realize(GTK_WIDGET(window_));
    if (GetParam() == Stage::shown) showAndWait();
  }

  // What the window asks of the system's window manager (X11 Motif hints).
  std::optional<GdkWMDecoration> systemDecorations() {
    GdkWMDecoration decorations;
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    // Empty when there is no GdkWindow yet or when no decoration request was ever made.
    if (!surface || !gdk_window_get_decorations(surface, &decorations)) return std::nullopt;
    return decorations;
  }

  bool gtkDrawsTheFrame() {
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window_));
    return gtk_style_context_has_class(style, GTK_STYLE_CLASS_CSD) ||
           gtk_style_context_has_class(style, "solid-csd");
  }
};

TEST_P(TitleBarTest, HiddenRemovesTheSystemTitleBarAndNormalBringsItBack) {
  reachStage();
  // Recorded so the test can check that switching styles never unmaps a window that was shown.
  bool wasMapped = gtk_widget_get_mapped(GTK_WIDGET(window_));

  wm().setTitleBarStyle(TitleBarStyle::hidden, false);
  GtkWidget* bar = wm().hiddenTitleBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(gtk_window_get_titlebar(window_), bar);
  // show_all shows every child widget, so the bar has to stay hidden even after this call.
  gtk_widget_show_all(GTK_WIDGET(window_));  // what a launcher typically does next
  syncDisplay();
  EXPECT_FALSE(gtk_widget_get_visible(bar)) << "the hidden title bar must take no space";
  EXPECT_TRUE(gtkDrawsTheFrame());
  EXPECT_TRUE(gtk_window_get_resizable(window_));
  EXPECT_TRUE(gtk_window_get_decorated(window_)) << "GTK's frame carries the resize edges";
  ASSERT_TRUE(systemDecorations().has_value()) << "no decoration request on the window";
  // A value of 0 asks the system for no decorations at all.
  EXPECT_EQ(*systemDecorations(), 0) << "the system still decorates the window";
  if (wasMapped) {
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(window_)));
  }

  // Asking for buttons reuses the same bar, now shown, with its close button on.
  wm().setTitleBarStyle(TitleBarStyle::hidden, true);
  syncDisplay();
  ASSERT_EQ(wm().hiddenTitleBar(), bar) << "the same bar now carries the buttons";
  EXPECT_TRUE(gtk_widget_get_visible(bar));
  EXPECT_TRUE(gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(bar)));
  // value_or(GDK_DECOR_ALL) makes a missing request fail, instead of passing by default.
  EXPECT_EQ(systemDecorations().value_or(GDK_DECOR_ALL), 0);

  wm().setTitleBarStyle(TitleBarStyle::normal, true);
  syncDisplay();
  EXPECT_EQ(gtk_window_get_titlebar(window_), nullptr);
  EXPECT_EQ(wm().hiddenTitleBar(), nullptr);
  EXPECT_FALSE(gtkDrawsTheFrame());
  auto decorations = systemDecorations();
  // Both no request and a nonzero request pass, since either lets the system decorate.
  EXPECT_TRUE(!decorations || *decorations != 0) << "the system frame did not come back";
  if (wasMapped) {
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(window_)));
  }
}

// gtk_container_forall also visits internal children (the header bar's own parts), which the
// public child list leaves out. That count shows whether the bar was emptied.
int internalChildren(GtkWidget* container) {
  int count = 0;
  gtk_container_forall(
      GTK_CONTAINER(container), [](GtkWidget*, gpointer n) { ++*static_cast<int*>(n); }, &count);
  return count;
}

// The launcher gives the window a header bar of its own on some desktops; after hiding, the
// normal style brings back that bar, intact, rather than the system's.
TEST_P(TitleBarTest, NormalBringsBackTheWindowsOwnHeaderBar) {
  GtkWidget* launcherBar = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(launcherBar), "vantrel");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(launcherBar), TRUE);
  gtk_widget_show(launcherBar);
  // This bar stands in for the one a launcher installs before the app starts.
  gtk_window_set_titlebar(window_, launcherBar);
  int partsBefore = internalChildren(launcherBar);
  // A count above zero is needed, or the comparison after restoring would prove nothing.
  ASSERT_GT(partsBefore, 0);
  reachStage();

  wm().setTitleBarStyle(TitleBarStyle::hidden, false);
  // While hidden, the plugin's own bar replaces the launcher's.
  EXPECT_EQ(gtk_window_get_titlebar(window_), wm().hiddenTitleBar());
  syncDisplay();
  wm().setTitleBarStyle(TitleBarStyle::normal, true);
  syncDisplay();

  ASSERT_EQ(gtk_window_get_titlebar(window_), launcherBar);
  EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(launcherBar)), "vantrel");
  EXPECT_EQ(internalChildren(launcherBar), partsBefore) << "the bar came back gutted";
  EXPECT_TRUE(gtk_widget_get_visible(launcherBar));
  // A header bar as title bar keeps GTK drawing the frame, unlike the plain normal case.
  EXPECT_TRUE(gtkDrawsTheFrame());
}

INSTANTIATE_TEST_SUITE_P(Stages, TitleBarTest,
                         ::testing::Values(Stage::unrealized, Stage::realized, Stage::shown),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// ---- background -----------------------------------------------------------------------------

GdkRGBA backgroundOf(GtkWidget* widget) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GdkRGBA* color = nullptr;
  // gtk_style_context_get returns a copy, which is freed after being read.
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &color,
                        nullptr);
  GdkRGBA result = *color;
  gdk_rgba_free(color);
  return result;
}

void expectColor(const GdkRGBA& actual, engine::Rgba expected) {
  // The tolerance is one 8-bit colour step per channel.
  EXPECT_NEAR(actual.red, expected.red, 1.0 / 255);
  EXPECT_NEAR(actual.green, expected.green, 1.0 / 255);
  EXPECT_NEAR(actual.blue, expected.blue, 1.0 / 255);
  EXPECT_NEAR(actual.alpha, expected.alpha, 1.0 / 255);
}

TEST_F(WindowTest, BackgroundColourAppliesToTheWindowOnly) {
  // The box gets the "background" class, so it would show any colour rule that reached beyond the
  // window itself.
  gtk_style_context_add_class(gtk_widget_get_style_context(box_), "background");
  GtkWidget* dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);  // another window of the app
  GdkRGBA childBefore = backgroundOf(box_), dialogBefore = backgroundOf(dialog);

  // An opaque colour leaves app-paintable off.
  wm().setBackgroundColor({0.2, 0.4, 0.6, 1});
  expectColor(backgroundOf(GTK_WIDGET(window_)), {0.2, 0.4, 0.6, 1});
  GdkRGBA childAfter = backgroundOf(box_), dialogAfter = backgroundOf(dialog);
  EXPECT_TRUE(gdk_rgba_equal(&childBefore, &childAfter)) << "the window's colour leaked inside";
  EXPECT_TRUE(gdk_rgba_equal(&dialogBefore, &dialogAfter)) << "other windows changed colour";
  gtk_widget_destroy(dialog);
  EXPECT_FALSE(gtk_widget_get_app_paintable(GTK_WIDGET(window_)));

  // Fully transparent: only with a compositor; without one the colour is drawn opaque.
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  // Transparency needs both a compositor and an RGBA visual.
  bool composited = gdk_screen_is_composited(screen) && gdk_screen_get_rgba_visual(screen);
  wm().setBackgroundColor({0.1, 0.1, 0.1, 0});
  if (composited) {
    expectColor(backgroundOf(GTK_WIDGET(window_)), {0.1, 0.1, 0.1, 0});
    EXPECT_EQ(gtk_widget_get_visual(GTK_WIDGET(window_)), gdk_screen_get_rgba_visual(screen));
    EXPECT_TRUE(gtk_widget_get_app_paintable(GTK_WIDGET(window_)));
  } else {
    // Without a compositor the alpha is forced to 1 and the window stays normally painted.
    expectColor(backgroundOf(GTK_WIDGET(window_)), {0.1, 0.1, 0.1, 1});
    EXPECT_FALSE(gtk_widget_get_app_paintable(GTK_WIDGET(window_)));
  }
  showAndWait();  // drawing with the colour in place must not complain
}

// ---- window state and events ----------------------------------------------------------------

// Xvfb runs no window manager, so maximising or minimising a mapped window is never answered.
// A realised window that is not mapped yet keeps that state itself (GDK reports it back at once),
// which runs the same path from the facility's call to its event.
TEST_F(WindowTest, MaximizeAndMinimizeReportStateAndEvents) {
  // Realised but not mapped, as the comment above explains, so GDK answers the state changes
  // itself.
  gtk_widget_realize(GTK_WIDGET(window_));
  // Creates the plugin and its listener only after the window is realised.
  wm();
  EXPECT_FALSE(wm().isMaximized());

  wm().maximize();
  EXPECT_TRUE(pumpUntil([&] { return wm().isMaximized(); }));
  wm().unmaximize();
  EXPECT_TRUE(pumpUntil([&] { return !wm().isMaximized(); }));
  wm().minimize();
  // Waits for the third event, the one from minimize.
  EXPECT_TRUE(pumpUntil([&] { return events_.size() == 3; }));
  // Bringing the window forward undoes the minimising.
  wm().focus();
  // At least four, because focus events can arrive along with the restore.
  EXPECT_TRUE(pumpUntil([&] { return events_.size() >= 4; }));
  syncDisplay();

  std::vector<WindowEvent> stateEvents;
  // Focus and blur are dropped, since their number and order depend on the display; only the state
  // sequence is compared.
  for (auto e : events_) {
    if (e != WindowEvent::focus && e != WindowEvent::blur) stateEvents.push_back(e);
  }
  EXPECT_EQ(stateEvents, (std::vector<WindowEvent>{WindowEvent::maximize, WindowEvent::unmaximize,
                                                   WindowEvent::minimize, WindowEvent::restore}));
}

// The state a window manager would report, synthesised: every combination maps to the right
// events and leaves isMaximized right.
TEST_F(WindowTest, WindowStateChangesMapToEvents) {
  showAndWait();
  wm();
  struct Case {
    const char* label;
    int changed, state;
    std::vector<WindowEvent> expected;
    bool maximizedAfter;
  };
  // Each case gives the flags that changed and the full new state, as GDK delivers them.
  const int kMax = GDK_WINDOW_STATE_MAXIMIZED, kIcon = GDK_WINDOW_STATE_ICONIFIED;
  // The last two cases expect isMaximized to be true because the case before left the window
  // maximized, and neither changes that flag. When both flags change at once, minimize is reported
  // before maximize.
  const Case cases[] = {
      {"maximized", kMax, kMax, {WindowEvent::maximize}, true},
      {"restored from maximized", kMax, 0, {WindowEvent::unmaximize}, false},
      {"iconified", kIcon, kIcon, {WindowEvent::minimize}, false},
      {"deiconified", kIcon, 0, {WindowEvent::restore}, false},
      {"iconified while maximized", kIcon, kIcon | kMax, {WindowEvent::minimize}, false},
      {"maximized and iconified at once",
       kIcon | kMax,
       kIcon | kMax,
       {WindowEvent::minimize, WindowEvent::maximize},
       true},
      {"fullscreen only", GDK_WINDOW_STATE_FULLSCREEN, GDK_WINDOW_STATE_FULLSCREEN, {}, true},
      {"focus flag only", GDK_WINDOW_STATE_FOCUSED, 0, {}, true},
  };
  for (const Case& c : cases) {
    events_.clear();
    GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
    // The event takes a reference because gdk_event_free releases the window it names.
    event->window_state.window =
        GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window_))));
    event->window_state.send_event = TRUE;
    event->window_state.changed_mask = static_cast<GdkWindowState>(c.changed);
    event->window_state.new_window_state = static_cast<GdkWindowState>(c.state);
    // Delivered straight to the widget, so no window manager is needed and events_ holds only this
    // case's events.
    gtk_widget_event(GTK_WIDGET(window_), event);
    gdk_event_free(event);
    EXPECT_EQ(events_, c.expected) << c.label;
    EXPECT_EQ(wm().isMaximized(), c.maximizedAfter) << c.label;
  }
}

TEST_F(WindowTest, FocusChangesAreReported) {
  showAndWait();
  wm();
  // Alternates out, in, out, so each direction is seen after the other one.
  for (bool in : {false, true, false}) {
    events_.clear();
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window =
        GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window_))));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = in;
    // gtk_widget_send_focus_change takes the place of a focus change from a window manager.
    gtk_widget_send_focus_change(GTK_WIDGET(window_), event);
    gdk_event_free(event);
    EXPECT_EQ(events_, std::vector<WindowEvent>{in ? WindowEvent::focus : WindowEvent::blur});
  }
}

TEST_F(WindowTest, CloseIsReportedAndNotBlocked) {
  showAndWait();
  wm().setTitle("Closing");
  wm().close();
  // The weak pointer set in SetUp turns window_ null when the window is destroyed.
  EXPECT_TRUE(pumpUntil([&] { return window_ == nullptr; })) << "the window stayed open";
  EXPECT_EQ(events_, std::vector<WindowEvent>{WindowEvent::close});
  // Once the window is gone, the plugin reports no window.
  EXPECT_EQ(wm().window(), nullptr);

  // A facility without a window keeps working on what it remembers.
  wm().setTitle("After");
  EXPECT_EQ(wm().title(), "After");
  // Called with no window; the test only requires that these calls return.
  wm().close();
  wm().startDragging();
}

// ---- first frame ----------------------------------------------------------------------------

TEST_F(WindowTest, ReadyToShowFollowsTheViewsFirstFrame) {
  engine::testing::LogCapture log;  // the view reports the missing app library
  EngineProject* project = engine_project_new();
  // The library cannot be loaded, so the view shows its failure page, and that page counts as the
  // first frame.
  engine_project_set_library_path(project, "/nonexistent/libvantrel_app.so");
  GtkWidget* engineView = GTK_WIDGET(engine_view_new(project));
  g_object_unref(project);
  gtk_box_pack_start(GTK_BOX(box_), engineView, TRUE, TRUE, 0);
  // A second plugin on the stack, bound to the engine view rather than the fixture's drawing area.
  plugins::WindowManagerPlugin facility(engineView);

  vantrel_test::TaskOutcome<void> ready;
  engine::TaskScope scope;
  scope.spawn(vantrel_test::record(facility.waitUntilReadyToShow(), &ready));
  // The task stays pending until the view is realised and draws.
  EXPECT_FALSE(ready.done) << "no frame before the view has even been realised";

  // Realising the view starts the app; the failure page it shows is its first frame.
  gtk_widget_realize(engineView);
  EXPECT_TRUE(pumpUntil([&] { return ready.done; }));
  EXPECT_FALSE(ready.error);
  EXPECT_TRUE(engine_view_has_first_frame(ENGINE_VIEW(engineView)));

  // Once there was a frame, waiting is over at once.
  vantrel_test::TaskOutcome<void> again;
  scope.spawn(vantrel_test::record(facility.waitUntilReadyToShow(), &again));
  // Already done right after spawning, since a frame has been drawn.
  EXPECT_TRUE(again.done);

  // A view that is no engine view has nothing to wait for.
  vantrel_test::TaskOutcome<void> plain;
  // wm() belongs to the drawing area, which is no engine view, so it resolves at once.
  scope.spawn(vantrel_test::record(wm().waitUntilReadyToShow(), &plain));
  EXPECT_TRUE(plain.done);
}

// ---- dragging -------------------------------------------------------------------------------

#ifdef VANTREL_HAVE_XTEST
// A press on the view starts the drag from the event being handled; moving the (synthetic)
// pointer then moves the window. Without a window manager GDK carries out the move itself.
TEST_F(WindowTest, DraggingFromAPressMovesTheWindow) {
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) GTEST_SKIP() << "needs an X11 display";
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  int major, minor, event, error;
  if (!XTestQueryExtension(x, &event, &error, &major, &minor)) GTEST_SKIP() << "no XTest";

  gtk_widget_add_events(view_, GDK_BUTTON_PRESS_MASK);
  int presses = 0;
  // The unary plus turns the captureless lambda into a function pointer for G_CALLBACK. Returning
  // TRUE stops the press there, and startDragging runs while that press is being handled.
  auto onPress = +[](GtkWidget*, GdkEventButton*, gpointer data) -> gboolean {
    auto* self = static_cast<std::pair<plugins::WindowManagerPlugin*, int*>*>(data);
    ++*self->second;
    self->first->startDragging();
    return TRUE;
  };
  // Lives on the stack, so the handler is disconnected by this pointer before the test returns.
  std::pair<plugins::WindowManagerPlugin*, int*> data{&wm(), &presses};
  g_signal_connect(view_, "button-press-event", G_CALLBACK(onPress), &data);

  wm().setSize({300, 200});
  // Moved before showing, so the start position is known: 40,50.
  gtk_window_move(window_, 40, 50);
  showAndWait();
  int startX = 0, startY = 0;
  ASSERT_TRUE(pumpUntil([&] {
    gtk_window_get_position(window_, &startX, &startY);
    return startX == 40 && startY == 50;
  }));
  int originX = 0, originY = 0;
  // The view's origin in root coordinates puts the press 30,30 inside the view.
  gdk_window_get_origin(gtk_widget_get_window(view_), &originX, &originY);

  XTestFakeMotionEvent(x, -1, originX + 30, originY + 30, CurrentTime);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XFlush(x);
  ASSERT_TRUE(pumpUntil([&] { return presses == 1; })) << "the press never arrived";
  // Four steps of 30 by 20 move the pointer by 120,80 in total, so the window should end at
  // 160,130.
  for (int step = 1; step <= 4; ++step) {
    XTestFakeMotionEvent(x, -1, originX + 30 + 30 * step, originY + 30 + 20 * step, CurrentTime);
    XFlush(x);
    syncDisplay();
  }
  int endX = 0, endY = 0;
  bool moved = pumpUntil([&] {
    gtk_window_get_position(window_, &endX, &endY);
    return endX == 40 + 120 && endY == 50 + 80;
  });
  // Released after the position check, so the drag always ends, whatever the result.
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XFlush(x);
  syncDisplay();
  EXPECT_TRUE(moved) << "window at " << endX << "," << endY;
  g_signal_handlers_disconnect_by_data(view_, &data);
}
#endif

// ---- registration ---------------------------------------------------------------------------

TEST_F(WindowTest, EveryPluginPublishesItsFacility) {
  engine::PluginRegistry registry;
  using Register = void (*)(engine::PluginRegistrar&);
  const std::pair<const char*, Register> plugins[] = {
      {"time_zone", plugins::registerTimeZonePlugin},
      {"app_links", plugins::registerAppLinksPlugin},
      {"screen_info", plugins::registerScreenInfoPlugin},
      {"url_launcher", plugins::registerUrlLauncherPlugin},
      {"window_manager", plugins::registerWindowManagerPlugin},
  };
  for (auto [name, registerPlugin] : plugins) {
    auto registrar = registry.registrarFor(name, view_);
    registerPlugin(*registrar);
  }
  EXPECT_TRUE(registry.find<engine::TimeZoneLookup>(engine::TimeZoneLookup::kName));
  EXPECT_TRUE(registry.find<engine::AppLinks>(engine::AppLinks::kName));
  EXPECT_TRUE(registry.find<engine::ScreenInfo>(engine::ScreenInfo::kName));
  EXPECT_TRUE(registry.find<engine::UrlLauncher>(engine::UrlLauncher::kName));
  // Found through the registry, the window manager acts on the fixture's window.
  auto windows = registry.find<engine::WindowManager>(engine::WindowManager::kName);
  ASSERT_TRUE(windows);
  windows->setTitle("Through the registry");
  EXPECT_STREQ(gtk_window_get_title(window_), "Through the registry");
  // Cleared before the fixture destroys the widgets the plugins were given.
  registry.clear();
}

}  // namespace
