// Keyboard reach of the app's content inside the engine's view: Tab and Shift+Tab walk every
// control in reading order, Return and Space reach the focused control, and the app's shortcuts
// leave a key to a focused control that uses it.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../feed/feed_test_support.h"
#include "../support/fake_app_repository.h"
#include "app/core/common_widgets/desktop_title_bar.h"
#include "app/core/shortcuts/app_shortcuts.h"
#include "app/features/desktop/presentation/desktop_main_screen.h"
#include "app/features/feed/presentation/pages/feed_details_page.h"
#include "app/features/feed/presentation/pages/feed_page.h"
#include "engine/observable.h"
#include "engine/view.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

class KeyboardFocusTest : public vantrel_test::UiTest {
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
    vantrel_test::syncDisplay();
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
    putInView(*column, 800, 500);
  }
  // Shows the window with `content` where the app's content goes inside the engine's view.
  void putInView(Gtk::Widget& content, int width, int height) {
    auto* column = &content;
    window_->set_default_size(width, height);
    window_->show_all();
    ASSERT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(window_->gobj())));
    // The view tries to start the (absent) app library and shows why it could not; the content
    // takes that place, as the app's own content would.
    vantrel_test::syncDisplayUntil([&] { return gtk_bin_get_child(GTK_BIN(view_)) != nullptr; },
                                   std::chrono::seconds(3));
    GtkWidget* old = gtk_bin_get_child(GTK_BIN(view_));
    ASSERT_NE(old, nullptr) << "the view never tried to start";
    gtk_container_remove(GTK_CONTAINER(view_), old);
    gtk_container_add(GTK_CONTAINER(view_), GTK_WIDGET(column->gobj()));
    column->show_all();
    vantrel_test::syncDisplay();
    ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(view_)));
    ASSERT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(column->gobj())));
    ASSERT_EQ(gtk_bin_get_child(GTK_BIN(view_)), GTK_WIDGET(column->gobj()));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    vantrel_test::syncDisplay();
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
    vantrel_test::syncDisplay();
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
    vantrel_test::syncDisplayUntil([&] { return clicked.size() >= n; }, std::chrono::seconds(2));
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

// The main screen itself: the title bar above it, a real feed in the centre column, a real reader
// on the right. Tab visits the title bar, the left column, the centre column, the reader and the
// dock in that order, every control once, and Shift+Tab walks back; Return on a focused Listen of
// a feed card sends that story's narration.
class MainScreenKeyboardTest : public KeyboardFocusTest {
 protected:
  void SetUp() override {
    KeyboardFocusTest::SetUp();
    FeedBlocDependencies deps;
    deps.repository = &repo_;
    deps.listened = ListenedIdsSource{[]() -> engine::Task<void> { co_return; },
                                      [this]() -> const IdSet& { return listened_; },
                                      [](std::function<void()>) { return engine::Subscription(); }};
    deps.onboardingCategories = []() -> engine::Task<std::vector<std::string>> {
      co_return std::vector<std::string>{};
    };
    deps.onboardingRegion = []() -> engine::Task<std::optional<std::string>> {
      co_return std::nullopt;
    };
    feed_ = std::make_unique<FeedBloc>(std::move(deps));
  }
  void TearDown() override {
    content_.reset();
    KeyboardFocusTest::TearDown();
    feed_.reset();
  }

  FeedPagePorts feedPorts(DesktopArticleSelection* selection) {
    return FeedPagePorts{
        .texts = []() -> const AppLocalizations& { return lookupAppLocalizations("en"); },
        .listenLanguage = {},
        .profileFilters =
            [] {
              return FeedProfileFilters{{"Sports"}, std::nullopt};
            },
        .listenProfile = {},
        .playback = [] { return PlaybackState{}; },
        .listenPlayback = {},
        .sendPlayback = [this](PlaybackEvent e) { sent_.push_back(std::move(e)); },
        .isSaved = [](const std::string&) { return false; },
        .listenSaved = {},
        .toggleSaved = [](const FeedItemPtr&) {},
        .share = [](const FeedItemPtr&) {},
        .selection = selection,
        .openReader = {},
    };
  }

  // Title bar over the three columns and the dock, as the app lays them out.
  void showMainScreen() {
    using testing::article;
    repo_.userFeed.thenReturn(
        {article({.id = "a", .age = std::chrono::minutes(5), .categories = {"Sports"}}),
         article({.id = "b", .age = std::chrono::minutes(9), .categories = {"Sports"}})});
    content_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    titleBar_ = Gtk::manage(new DesktopTitleBar(nullptr, lookupAppLocalizations("en")));
    auto button = [](const char* name) {
      return [name](DesktopArticleSelection&) -> std::unique_ptr<Gtk::Widget> {
        return std::make_unique<Gtk::Button>(name);
      };
    };
    DesktopMainScreen::Pages pages{
        .saved = button("Start Radio Stream"),
        .segments = button("Try Again"),
        .feed = [this](DesktopArticleSelection& selection) -> std::unique_ptr<Gtk::Widget> {
          auto page = std::make_unique<FeedPage>(*feed_, feedPorts(&selection));
          feedPage_ = page.get();
          return page;
        },
        .originals = button("Originals"),
        .reader = [this](const FeedItemPtr& item) -> std::unique_ptr<Gtk::Widget> {
          FeedDetailsPorts ports;
          ports.feed = feedPorts(nullptr);
          return std::make_unique<FeedDetailsPage>(item, true, std::move(ports));
        },
        .dock = [this]() -> std::unique_ptr<Gtk::Widget> {
          auto dock = std::make_unique<Gtk::Box>();
          dock_ = dock.get();
          for (const char* name : {"Play", "Next"}) {
            dock->pack_start(*Gtk::manage(new Gtk::Button(name)), false, false);
          }
          return dock;
        },
    };
    screen_ = Gtk::manage(new DesktopMainScreen(lookupAppLocalizations("en"), std::move(pages)));
    content_->pack_start(*titleBar_, false, false);
    content_->pack_start(*screen_, true, true);
    putInView(*content_, 1400, 900);
    feed_->add(LoadFeed{"en", std::vector<std::string>{"Sports"}, std::vector<std::string>{}});
    vantrel_test::syncDisplayUntil(
        [&] { return feedPage_ && feedPage_->card("a") && feedPage_->card("a")->get_mapped(); },
        std::chrono::seconds(3));
    ASSERT_TRUE(feedPage_ && feedPage_->card("a")) << "the feed never showed its cards";
    // A story in the reader, so that its controls are on the way too.
    screen_->selection().select(std::make_shared<FeedItem>(*feedPage_->card("a")->item()));
    vantrel_test::syncDisplay();
    ASSERT_FALSE(screen_->showingEmptyReader());
  }

  // Where a widget sits: 0 title bar, 1 left column, 2 centre column, 3 reader, 4 dock.
  int region(Gtk::Widget* w) {
    auto inside = [w](Gtk::Widget* area) { return area && (w == area || w->is_ancestor(*area)); };
    if (inside(titleBar_)) return 0;
    if (inside(screen_->readerWidget())) return 3;
    if (inside(dock_)) return 4;
    // The left column's toggle and pages come before the centre column's in the grid.
    if (inside(feedPage_) || inside(&screen_->centerToggle())) return 2;
    if (inside(&screen_->leftToggle()) || inside(screen_->leftToggle().get_parent())) return 1;
    return -1;
  }

  testing::FakeAppRepository repo_;
  IdSet listened_;
  std::unique_ptr<FeedBloc> feed_;
  std::unique_ptr<Gtk::Box> content_;
  DesktopTitleBar* titleBar_ = nullptr;
  DesktopMainScreen* screen_ = nullptr;
  FeedPage* feedPage_ = nullptr;
  Gtk::Widget* dock_ = nullptr;
  std::vector<PlaybackEvent> sent_;
};

TEST_F(MainScreenKeyboardTest, TabVisitsTheScreenInReadingOrderAndReturnOnListenSendsIt) {
  showMainScreen();
  std::vector<Gtk::Widget*> forward;
  for (int i = 0; i < 300; ++i) {
    tab();
    Gtk::Widget* w = window_->get_focus();
    // Past the last control the window leaves the focus nowhere or starts over.
    if (!w || (!forward.empty() && w == forward.front())) break;
    ASSERT_TRUE(std::find(forward.begin(), forward.end(), w) == forward.end())
        << G_OBJECT_TYPE_NAME(w->gobj()) << " was reached twice on the way forward";
    forward.push_back(w);
  }
  ASSERT_FALSE(forward.empty());
  std::vector<int> regions;
  for (auto* w : forward) regions.push_back(region(w));
  for (size_t i = 0; i < forward.size(); ++i) {
    SCOPED_TRACE(std::string(G_OBJECT_TYPE_NAME(forward[i]->gobj())) + " at step " +
                 std::to_string(i));
    EXPECT_NE(regions[i], -1) << "a control outside the five areas";
    if (i > 0) EXPECT_GE(regions[i], regions[i - 1]) << "the focus went back to an earlier area";
  }
  for (int area = 0; area <= 4; ++area) {
    EXPECT_NE(std::find(regions.begin(), regions.end(), area), regions.end())
        << "no control of area " << area << " was reached";
  }
  auto* listen = &feedPage_->card("a")->listenButton();
  const auto at = std::find(forward.begin(), forward.end(), listen);
  ASSERT_NE(at, forward.end()) << "the first card's Listen was never focused";

  // Shift+Tab from the last control walks the same way back.
  std::vector<Gtk::Widget*> backward{forward.back()};
  window_->set_focus(*forward.back());
  for (size_t i = 1; i < forward.size(); ++i) {
    tab(Gtk::DIR_TAB_BACKWARD);
    backward.push_back(window_->get_focus());
  }
  EXPECT_EQ(backward, std::vector<Gtk::Widget*>(forward.rbegin(), forward.rend()));

  // Return on the focused Listen sends the story's narration.
  window_->set_focus(**at);
  vantrel_test::syncDisplay();
  EXPECT_TRUE(focusedControlTakesKey(window_->gobj(), keyEvent(GDK_KEY_Return)));
  vantrel_test::syncDisplayUntil([&] { return !sent_.empty(); }, std::chrono::seconds(2));
  ASSERT_EQ(sent_.size(), 1u);
  const auto* play = std::get_if<PlayArticleTts>(&sent_[0]);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->feedItem->id, "a");

  // A card is on the way itself, before its buttons; Return on it opens it in the reader.
  auto* cardB = feedPage_->card("b");
  const auto card = std::find(forward.begin(), forward.end(), cardB);
  ASSERT_NE(card, forward.end()) << "the second card itself was never focused";
  ASSERT_NE(card + 1, forward.end());
  EXPECT_EQ(*(card + 1), &cardB->digestButton()) << "the card's buttons follow the card";
  window_->set_focus(*cardB);
  vantrel_test::syncDisplay();
  EXPECT_TRUE(focusedControlTakesKey(window_->gobj(), keyEvent(GDK_KEY_Return)));
  vantrel_test::syncDisplay();
  auto* reader = dynamic_cast<FeedDetailsPage*>(screen_->readerWidget());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->item()->id, "b");
}

}  // namespace
}  // namespace vantrel
