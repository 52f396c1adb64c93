/*
 * Checks DesktopMainScreen with each page factory swapped for one that makes a named label and
 * counts its calls in pagesMade or readersBuilt. The counts show which pages and readers were
 * built, and when. The feed factory also keeps the DesktopArticleSelection the screen passes it,
 * so a test can choose articles as the feed would. Shown puts the screen in a real window at a
 * chosen width. The last test drives a FakeLoop instead, to reach the screen's time limit for
 * making hidden pages.
 */
#include "app/features/desktop/presentation/desktop_main_screen.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <map>
#include <string>

#include "engine/testing/fake_loop.h"
#include "tests/support/loop_pump.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

FeedItemPtr item(const std::string& id) {
  // Only id and title are set; readers are counted by id in readersBuilt.
  auto i = std::make_shared<FeedItem>();
  i->id = id;
  i->title = "Story " + id;
  return i;
}

class DesktopScreenTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
  }
  // Counts by name; operator[] makes a name that was never built read as 0.
  std::map<std::string, int> readersBuilt, pagesMade;

  // The screen in a window of the given width, shown and drawn once.
  struct Shown {
    Gtk::Window window;
    DesktopMainScreen screen;
    Shown(const char* language, DesktopMainScreen::Pages pages, int width)
        : screen(lookupAppLocalizations(language), std::move(pages)) {
      window.set_default_size(width, 900);
      window.add(screen);
      window.show_all();
      vantrel_test::syncDisplay();
    }
  };
  // Set when the screen calls the feed factory, and null until then, which the first test asserts
  // before using it.
  DesktopArticleSelection* feedSelection = nullptr;

  DesktopMainScreen::Pages pages() {
    // Gives one factory per name. Each name is a string literal, so the captured pointer stays
    // valid for as long as the factory lives.
    auto label = [this](const char* name) {
      return [this, name](DesktopArticleSelection&) -> std::unique_ptr<Gtk::Widget> {
        ++pagesMade[name];
        return std::make_unique<Gtk::Label>(name);
      };
    };
    return DesktopMainScreen::Pages{
        .saved = label("saved"),
        .segments = label("segments"),
        .feed = [this](DesktopArticleSelection& s) -> std::unique_ptr<Gtk::Widget> {
          feedSelection = &s;
          return std::make_unique<Gtk::Label>("feed");
        },
        .originals = label("originals"),
        .reader = [this](const FeedItemPtr& i) -> std::unique_ptr<Gtk::Widget> {
          ++readersBuilt[i->id];
          return std::make_unique<Gtk::Label>("reader " + i->id);
        },
        .dock = [] { return std::make_unique<Gtk::Label>("dock"); },
    };
  }
};

TEST_F(DesktopScreenTest, ColumnsKeepTheirPagesAndTheReaderFollowsTheSelection) {
  Shown shown("es", pages(), 1400);
  auto& screen = shown.screen;

  EXPECT_EQ(screen.centerToggle().label(0), "Noticias");
  EXPECT_EQ(screen.centerToggle().label(1), "VTL Originals");
  EXPECT_TRUE(screen.showingEmptyReader());
  ASSERT_NE(feedSelection, nullptr);

  // Open an article from the feed, then switch the centre column: the reader keeps it.
  EXPECT_TRUE(DesktopArticleSelection::trySelect(feedSelection, item("a")));
  ASSERT_FALSE(screen.showingEmptyReader());
  auto* firstReader = screen.readerWidget();
  screen.centerToggle().tab(1).clicked();
  EXPECT_EQ(screen.centerTab(), 1);
  // Switching the centre tab keeps the existing reader widget rather than building a new one.
  EXPECT_EQ(screen.readerWidget(), firstReader);
  // The same article again keeps the reader; another one builds a fresh one.
  feedSelection->select(item("a"));
  // Selecting "a" again builds no second reader: the count stays at the 1 from the first
  // selection.
  EXPECT_EQ(readersBuilt["a"], 1);
  feedSelection->select(item("b"));
  EXPECT_EQ(readersBuilt["b"], 1);
  EXPECT_NE(screen.readerWidget(), nullptr);
  screen.leftToggle().tab(1).clicked();
  EXPECT_EQ(screen.leftTab(), 1);
  EXPECT_FALSE(DesktopArticleSelection::trySelect(nullptr, item("c")));

  screen.applyLocalizations(lookupAppLocalizations("uk"));
  EXPECT_EQ(screen.leftToggle().label(0), "Мій дайджест");
}

TEST_F(DesktopScreenTest, ColumnWidthsFollowTheRatio) {
  Shown shown("en", pages(), 1402);
  auto& screen = shown.screen;
  vantrel_test::syncDisplay();
  const double w = screen.get_allocated_width();
  // The left column takes a quarter of the width and the centre 30%, within 2 pixels. If the
  // screen gets all 1402 pixels, that is 350.5 and 420.6.
  EXPECT_NEAR(screen.leftToggle().get_parent()->get_allocated_width(), w * 0.25, 2);
  EXPECT_NEAR(screen.centerToggle().get_parent()->get_allocated_width(), w * 0.30, 2);
}

// The label a column shows now.
std::string shownPage(Gtk::Stack& stack) {
  auto* label = dynamic_cast<Gtk::Label*>(stack.get_visible_child());
  return label ? std::string(label->get_text()) : std::string("(stand-in)");
}

Gtk::Stack& stackOf(DesktopPillToggle& toggle) {
  // The toggle and the clip holding the column's stack share the column box.
  auto children = toggle.get_parent()->get_children();
  // The column box holds the toggle at index 0 and, at index 1, a ScrolledWindow around a Viewport
  // around the column's Stack.
  auto* clip = dynamic_cast<Gtk::ScrolledWindow*>(children.at(1));
  auto* viewport = dynamic_cast<Gtk::Viewport*>(clip->get_child());
  return *dynamic_cast<Gtk::Stack*>(viewport->get_child());
}

TEST_F(DesktopScreenTest, HiddenPagesAreMadeAfterTheFeedHasBeenPaintedOrWhenTheirTabIsChosen) {
  Shown shown("en", pages(), 1400);
  auto& screen = shown.screen;
  // The start makes what is on screen only.
  EXPECT_EQ(pagesMade["saved"], 1);
  EXPECT_EQ(pagesMade["segments"], 0);
  EXPECT_EQ(pagesMade["originals"], 0);
  // Only what is on screen exists at the start: "saved" is built, while "segments" and "originals"
  // are not.
  EXPECT_FALSE(screen.hiddenPagesBuilt());

  // Choosing a tab makes its page at once, and shows it.
  screen.leftToggle().tab(1).clicked();
  EXPECT_EQ(pagesMade["segments"], 1);
  EXPECT_EQ(shownPage(stackOf(screen.leftToggle())), "segments");
  screen.leftToggle().tab(0).clicked();
  EXPECT_EQ(shownPage(stackOf(screen.leftToggle())), "saved");

  // The feed has answered: the remaining page follows the next frame, and none is made twice.
  screen.buildHiddenPagesSoon();
  EXPECT_TRUE(vantrel_test::pumpUntil([&] { return screen.hiddenPagesBuilt(); }));
  // "segments" was already made by the tab click, so the batch skips it and its count stays 1,
  // while "originals" is made for the first time.
  EXPECT_EQ(pagesMade["segments"], 1);
  EXPECT_EQ(pagesMade["originals"], 1);
  EXPECT_EQ(shownPage(stackOf(screen.centerToggle())), "feed");
  screen.centerToggle().tab(1).clicked();
  // Choosing Originals shows the page the batch made; the count below confirms it was not made a
  // second time.
  EXPECT_EQ(shownPage(stackOf(screen.centerToggle())), "originals");
  EXPECT_EQ(pagesMade["originals"], 1);
}

TEST_F(DesktopScreenTest, HiddenPagesAreMadeAnywayWhenTheFeedNeverAnswers) {
  engine::testing::FakeLoop loop;
  Gtk::Window window;
  DesktopMainScreen screen(lookupAppLocalizations("en"), pages());
  window.add(screen);
  window.show_all();
  // One millisecond short of kHiddenPagesLimit, nothing hidden is built. The last millisecond
  // reaches the limit and both pages are made without any call to buildHiddenPagesSoon.
  loop.advance(DesktopMainScreen::kHiddenPagesLimit - engine::Millis(1));
  EXPECT_EQ(pagesMade["segments"] + pagesMade["originals"], 0);
  loop.advance(engine::Millis(1));
  EXPECT_EQ(pagesMade["segments"], 1);
  EXPECT_EQ(pagesMade["originals"], 1);
  EXPECT_TRUE(screen.hiddenPagesBuilt());
  // A late answer from the feed changes nothing.
  screen.buildHiddenPagesSoon();
  vantrel_test::pumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(pagesMade["segments"], 1);
  EXPECT_EQ(pagesMade["originals"], 1);
}

}  // namespace
}  // namespace vantrel
