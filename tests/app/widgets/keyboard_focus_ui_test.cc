// Keyboard reach of the app's content inside the engine's view: Tab and Shift+Tab walk every
// control in reading order, Return and Space reach the focused control, and the app's shortcuts
// leave a key to a focused control that uses it.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/shortcuts/app_shortcuts.h"
#include "engine/view.h"
#include "tests/plugins/ui_support.h"

namespace vantrel {
namespace {

class KeyboardFocusTest : public plugins_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
    window_ = std::make_unique<Gtk::Window>();
    project_ = engine_project_new();
    // The content is put in place by the test; the view never loads an app library here.
    engine_project_set_library_path(project_, "/nonexistent/libvantrel_app.so");
    view_ = engine_view_new(project_);
    window_->add(*Glib::wrap(GTK_WIDGET(view_)));
  }
  void TearDown() override {
    window_.reset();
    plugins_test::settle();
    g_clear_object(&project_);
    UiTest::TearDown();
  }
  // A layout like the main screen: title bar, left column, centre column, reader, dock.
  void showContent() {
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    auto* titleBar = Gtk::manage(new Gtk::Box());
    auto* columns = Gtk::manage(new Gtk::Box());
    auto* left = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    auto* centre = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    auto* reader = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    auto* dock = Gtk::manage(new Gtk::Box());
    for (auto [box, names] : std::vector<std::pair<Gtk::Box*, std::vector<std::string>>>{
             {titleBar, {"Settings", "Language"}},
             {left, {"Saved", "Segments"}},
             {centre, {"Listen", "Save"}},
             {reader, {"Read aloud"}},
             {dock, {"Play", "Next"}}}) {
      for (const auto& name : names) {
        auto* button = Gtk::manage(new Gtk::Button(name));
        button->signal_clicked().connect([this, name] { clicked.push_back(name); });
        box->pack_start(*button, false, false);
      }
    }
    auto* label = Gtk::manage(new Gtk::Label("Not a control"));
    centre->pack_start(*label, false, false);
    columns->pack_start(*left, false, false);
    columns->pack_start(*centre, true, true);
    columns->pack_start(*reader, false, false);
    column->pack_start(*titleBar, false, false);
    column->pack_start(*columns, true, true);
    column->pack_start(*dock, false, false);
    window_->set_default_size(800, 500);
    window_->show_all();
    ASSERT_TRUE(plugins_test::waitViewable(GTK_WIDGET(window_->gobj())));
    // The view tries to start the (absent) app library and shows why it could not; the content
    // takes that place, as the app's own content would.
    const gint64 until = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
    while (!gtk_bin_get_child(GTK_BIN(view_)) && g_get_monotonic_time() < until) {
      plugins_test::settle();
      g_usleep(2000);
    }
    GtkWidget* old = gtk_bin_get_child(GTK_BIN(view_));
    ASSERT_NE(old, nullptr) << "the view never tried to start";
    gtk_container_remove(GTK_CONTAINER(view_), old);
    gtk_container_add(GTK_CONTAINER(view_), GTK_WIDGET(column->gobj()));
    column->show_all();
    plugins_test::settle();
    ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(view_)));
    ASSERT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(column->gobj())));
    ASSERT_EQ(gtk_bin_get_child(GTK_BIN(view_)), GTK_WIDGET(column->gobj()));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    plugins_test::settle();
  }
  std::string focused() const {
    auto* widget = window_->get_focus();
    if (auto* button = dynamic_cast<Gtk::Button*>(widget)) return button->get_label();
    return widget ? G_OBJECT_TYPE_NAME(widget->gobj()) : "(none)";
  }
  // What the window does with Tab or Shift+Tab.
  void tab(Gtk::DirectionType direction = Gtk::DIR_TAB_FORWARD) {
    // What the window's Tab binding does: move the focus along the chain, clearing it past the end.
    if (!gtk_widget_child_focus(GTK_WIDGET(window_->gobj()),
                                static_cast<GtkDirectionType>(direction))) {
      window_->unset_focus();
    }
    plugins_test::settle();
  }
  GdkEventKey* keyEvent(guint keyval) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window_->get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &count) &&
        count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    }
    g_free(keys);
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    events_.push_back(event);
    return &event->key;
  }
  void TearDownEvents() {
    for (auto* e : events_) gdk_event_free(e);
    events_.clear();
  }
  ~KeyboardFocusTest() override { TearDownEvents(); }

  std::unique_ptr<Gtk::Window> window_;
  EngineProject* project_ = nullptr;
  EngineView* view_ = nullptr;
  std::vector<std::string> clicked;
  std::vector<GdkEvent*> events_;
};

TEST_F(KeyboardFocusTest, TabWalksEveryControlInReadingOrderAndBack) {
  showContent();
  const std::vector<std::string> order = {"Settings", "Language",   "Saved", "Segments", "Listen",
                                          "Save",     "Read aloud", "Play",  "Next"};
  std::vector<std::string> forward;
  for (size_t i = 0; i < order.size(); ++i) {
    tab();
    forward.push_back(focused());
  }
  EXPECT_EQ(forward, order);
  std::vector<std::string> backward;
  for (size_t i = 1; i < order.size(); ++i) {
    tab(Gtk::DIR_TAB_BACKWARD);
    backward.push_back(focused());
  }
  EXPECT_EQ(backward, std::vector<std::string>(order.rbegin() + 1, order.rend()));
}

// Return on a focused Listen is Listen's, and Space on a focused button is the button's, not the
// play/pause shortcut's; with no control using the key, the shortcut applies.
TEST_F(KeyboardFocusTest, AFocusedControlGetsItsKeysBeforeTheShortcuts) {
  showContent();
  for (int i = 0; i < 5; ++i) tab();
  ASSERT_EQ(focused(), "Listen");
  // GTK finishes a keyboard activation a moment later (and ignores another one meanwhile).
  auto waitClicks = [this](size_t n) {
    const gint64 until = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    while (clicked.size() < n && g_get_monotonic_time() < until) {
      plugins_test::settle();
      g_usleep(10000);
    }
  };
  EXPECT_TRUE(focusedControlTakesKey(window_->gobj(), keyEvent(GDK_KEY_Return)));
  waitClicks(1);
  EXPECT_TRUE(focusedControlTakesKey(window_->gobj(), keyEvent(GDK_KEY_space)));
  waitClicks(2);
  EXPECT_EQ(clicked, (std::vector<std::string>{"Listen", "Listen"}));

  // F5 means nothing to a button: it is left to the app's shortcut.
  EXPECT_FALSE(focusedControlTakesKey(window_->gobj(), keyEvent(GDK_KEY_F5)));
  window_->unset_focus();
  EXPECT_FALSE(focusedControlTakesKey(window_->gobj(), keyEvent(GDK_KEY_space)));
}

}  // namespace
}  // namespace vantrel
