/*
 * Tests the originals page as it runs over a real originals controller, a scripted fake repository
 * and a fake loop in virtual time. They check which child the page shows ("loading", "list" or
 * "error"), how cards are ordered and filtered by language, and how refreshes, retries and the
 * refresh time limit behave. They also open a selected original in the reader through the desktop
 * screen, and check the page's minimum widths. SetUp makes the loop and the controller, makePage
 * builds the page and its window, and pump alternates display syncs with running the loop so that
 * replies and the redraws they cause both land.
 */
#include "app/features/feed/presentation/pages/originals_page.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../feed/feed_test_support.h"
#include "../support/fake_app_repository.h"
#include "app/features/desktop/presentation/desktop_main_screen.h"
#include "app/features/feed/presentation/pages/feed_details_page.h"
#include "engine/testing/fake_loop.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

using namespace vantrel::testing;
using Ids = std::vector<std::string>;

// Each original has two source names; with narratedEs it also gets a Spanish audio link and title,
// which the language-switch test needs for the article to be listed under "es".
Article original(const std::string& id, minutes age, bool narratedEs = false) {
  Article a = article({.id = id, .age = age, .tags = {"original"}});
  a.sourceName = "Desk of " + id;
  a.sourceUrl = "https://desk.example/" + id;
  a.sourceName2 = "Archive";
  if (narratedEs) {
    a.audioUrlEs = "https://media.example/" + id + ".es.m4a";
    a.titleEs = "Historia " + id;
  }
  return a;
}

// The page over a real originals controller and a scripted repository, in virtual time.
class OriginalsPageTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
    loop = std::make_unique<engine::testing::FakeLoop>(fixedNow());
    bloc = std::make_unique<OriginalsBloc>(&repo);
  }
  // Teardown runs in reverse: the visible-child connection is cut before the page goes, the window
  // before the page it holds, and the controller is closed and the loop drained before either is
  // destroyed.
  void TearDown() override {
    shownConn.disconnect();
    window.reset();
    page.reset();
    bloc->close();
    loop->runUntilIdle();
    bloc.reset();
    loop.reset();
    UiTest::TearDown();
  }

  // Only texts, listenLanguage, playback and selection are filled in. Since texts reads `language`
  // on each call, setting `language` and then firing languageChanged makes the page fetch and draw
  // in the new language.
  FeedPagePorts ports() {
    return FeedPagePorts{
        .texts = [this]() -> const AppLocalizations& { return lookupAppLocalizations(language); },
        .listenLanguage =
            [this](auto fn) { return languageChanged.listen([fn](const int&) { fn(); }); },
        .profileFilters = {},
        .listenProfile = {},
        .playback = [] { return PlaybackState{}; },
        .listenPlayback = {},
        .sendPlayback = {},
        .isSaved = {},
        .listenSaved = {},
        .toggleSaved = {},
        .share = {},
        .selection = &selection,
        .openReader = {},
    };
  }

  // Builds the page, lets its first frame pass and the controller answer.
  void makePage() {
    page = std::make_unique<OriginalsPage>(*bloc, ports());
    // The first name is recorded by hand because signal_changed only reports later changes, so
    // `shown` lists every child the page has shown.
    shown.push_back(page->visibleName());
    shownConn = page->property_visible_child_name().signal_changed().connect(
        [this] { shown.push_back(page->visibleName()); });
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(520, 900);
    window->add(*page);
    window->show_all();
    pump();
  }
  // The first sync lets a frame pass, runUntilIdle lets the repository answer and the controller
  // publish, and the second sync puts the page's answer on screen.
  void pump() {
    vantrel_test::syncDisplay();
    loop->runUntilIdle();
    vantrel_test::syncDisplay();
  }

  FakeAppRepository repo;
  std::unique_ptr<engine::testing::FakeLoop> loop;
  std::unique_ptr<OriginalsBloc> bloc;
  std::unique_ptr<OriginalsPage> page;
  std::unique_ptr<Gtk::Window> window;
  std::string language = "en";
  engine::Stream<int> languageChanged;
  DesktopArticleSelection selection;
  std::vector<std::string> shown;
  sigc::connection shownConn;
  OriginalsPage* raw = nullptr;  // a page the desktop screen owns
};

TEST_F(OriginalsPageTest, PlaceholdersThenCardsNewestFirst) {
  repo.originals.thenReturn(
      {original("old", minutes(300)), original("new", minutes(5)), original("mid", minutes(60))},
      100);
  // The reply is scripted 100 ms late, so after pump the placeholders still show until virtual
  // time is advanced by 100 ms.
  makePage();
  EXPECT_EQ(page->visibleName(), "loading");
  ASSERT_EQ(repo.callsTo("fetchOriginalArticles").size(), 1u);
  EXPECT_EQ(repo.callsTo("fetchOriginalArticles")[0].languageCode, "en");
  loop->advance(engine::Millis(100));
  pump();
  EXPECT_EQ(page->visibleName(), "list");
  // Ages 5, 60 and 300 minutes give the order new, mid, old, whatever order the repository
  // returned them in.
  EXPECT_EQ(page->cardIds(), (Ids{"new", "mid", "old"}));
  EXPECT_FALSE(page->emptyViewShown());
  EXPECT_EQ(page->card("new")->sourceText(), "Vantrel Original");
}

TEST_F(OriginalsPageTest, EmptyLanguageShowsTheEmptyTextsAndStillRefreshes) {
  // The first fetch answers with no articles and the second with one, so the refresh button's
  // click is what brings "late" in.
  repo.originals.thenReturn({}).thenReturn({original("late", minutes(1))});
  makePage();
  EXPECT_EQ(page->visibleName(), "list");
  EXPECT_TRUE(page->emptyViewShown());
  EXPECT_EQ(page->emptyTitle(), "No Originals published yet for this language.");
  EXPECT_EQ(page->emptySubtitle(), "Check back soon for in-depth Vantrel stories.");
  EXPECT_TRUE(page->cardIds().empty());

  page->refreshButton().clicked();
  EXPECT_TRUE(page->refreshing());
  pump();
  EXPECT_FALSE(page->refreshing());
  EXPECT_EQ(page->cardIds(), (Ids{"late"}));
  EXPECT_FALSE(page->emptyViewShown());
}

TEST_F(OriginalsPageTest, ErrorOffersTryAgainWhichLoadsTheList) {
  Article back = original("back", minutes(2));
  back.audioUrlUk = "https://media.example/back.uk.m4a";
  repo.originals.thenFail("offline").thenReturn({back});
  language = "uk";
  makePage();
  EXPECT_EQ(page->visibleName(), "error");
  EXPECT_EQ(page->errorText(), "Could not load Originals.");
  EXPECT_EQ(page->tryAgainButton().get_label(), "Спробувати знову");
  // While the retry is in flight the button is insensitive, so a second click cannot start another
  // fetch.
  page->tryAgainButton().clicked();
  EXPECT_FALSE(page->tryAgainButton().get_sensitive());
  pump();
  EXPECT_EQ(page->visibleName(), "list");
  EXPECT_EQ(page->cardIds(), (Ids{"back"}));
  EXPECT_FALSE(page->refreshing());
  EXPECT_EQ(repo.callsTo("fetchOriginalArticles").back().languageCode, "uk");
}

TEST_F(OriginalsPageTest, LanguageSwitchReplacesTheListWithoutPlaceholders) {
  repo.originals.thenReturn({original("en1", minutes(5))})
      .thenReturn({original("es1", minutes(3), true), original("en-only", minutes(1))});
  makePage();
  ASSERT_EQ(page->cardIds(), (Ids{"en1"}));
  // Clearing `shown` limits the check below to children shown after the switch, none of which may
  // be "loading".
  shown.clear();
  language = "es";
  languageChanged.add(0);
  pump();
  EXPECT_EQ(repo.callsTo("fetchOriginalArticles").back().languageCode, "es");
  // An original without Spanish narration is not listed.
  EXPECT_EQ(page->cardIds(), (Ids{"es1"}));
  // The title's words are joined by a non-breaking space.
  EXPECT_EQ(page->card("es1")->titleText(), "Historia\u00A0es1");
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "loading"), 0);
}

TEST_F(OriginalsPageTest, AFailedReloadKeepsTheListAndASilentOneEndsAfterFifteenSeconds) {
  // The scripted replies are: a list, then a failure, then a fetch that never answers.
  repo.originals.thenReturn({original("kept", minutes(5))}).thenFail("offline").thenHold();
  makePage();
  ASSERT_EQ(page->cardIds(), (Ids{"kept"}));
  shown.clear();
  page->refresh();
  pump();
  EXPECT_EQ(page->visibleName(), "list");
  EXPECT_EQ(page->cardIds(), (Ids{"kept"}));
  EXPECT_TRUE(shown.empty());
  // The failure publishes nothing new, so only the time limit ends this refresh.
  loop->advance(OriginalsPage::kRefreshLimit);
  EXPECT_FALSE(page->refreshing());

  page->refresh();
  pump();
  // The refresh limit is 15 seconds: at 14999 ms the refresh is still running, and one more
  // millisecond ends it.
  loop->advance(engine::Millis(14999));
  EXPECT_TRUE(page->refreshing());
  loop->advance(engine::Millis(1));
  EXPECT_FALSE(page->refreshing());
  EXPECT_EQ(page->cardIds(), (Ids{"kept"}));
}

TEST_F(OriginalsPageTest, ASelectedOriginalOpensInTheReaderWithItsSources) {
  repo.originals.thenReturn({original("o1", minutes(5))});
  // The screen builds its pages from these factories. The originals factory points its selection
  // at the screen's own selection and keeps a raw pointer, because the screen owns the page it
  // returns.
  DesktopMainScreen::Pages pages{
      .saved = {},
      .segments = {},
      .feed = {},
      .originals = [this](DesktopArticleSelection& s) -> std::unique_ptr<Gtk::Widget> {
        auto p = ports();
        p.selection = &s;
        auto made = std::make_unique<OriginalsPage>(*bloc, std::move(p));
        raw = made.get();
        return made;
      },
      .reader = [this](const FeedItemPtr& item) -> std::unique_ptr<Gtk::Widget> {
        return std::make_unique<FeedDetailsPage>(
            item, true,
            FeedDetailsPorts{
                .feed = ports(), .ensureReadLoaded = [] {}, .markRead = [](const std::string&) {}});
      },
      .dock = {},
  };
  Gtk::Window frame;
  frame.set_default_size(1400, 900);
  DesktopMainScreen screen(lookupAppLocalizations("en"), std::move(pages));
  frame.add(screen);
  frame.show_all();
  // The page is built by the time tab 1 is shown and the loop has run, which the check on `raw`
  // below confirms.
  screen.setCenterTab(1);
  pump();
  ASSERT_NE(raw, nullptr);
  auto* card = raw->card("o1");
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(card->gobj())));
  auto send = [&](GdkEventType type) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to the event's window, so one is taken here for it. The
    // pointer device is attached so the card's click handling sees a full press and release.
    event->button.window = static_cast<GdkWindow*>(g_object_ref(card->get_window()->gobj()));
    event->button.button = 1;
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(card->gobj()), event);
    gdk_event_free(event);
  };
  send(GDK_BUTTON_PRESS);
  send(GDK_BUTTON_RELEASE);
  auto* reader = dynamic_cast<FeedDetailsPage*>(screen.readerWidget());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->item()->id, "o1");
  EXPECT_TRUE(reader->sourcesShown());
  // original() gives two source names, and the reader shows one pill for each.
  EXPECT_EQ(reader->sourcePills().size(), 2u);
  EXPECT_FALSE(reader->linkRowShown());
  EXPECT_TRUE(card->look().selected);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// The desktop's columns share the width 25 : 30 : 45 in a window at least 1150 wide, so a page
// that asks for more than its share widens the window past the screen.
TEST_F(OriginalsPageTest, PagesFitTheirColumnsInTheSmallestWindow) {
  repo.originals.thenReturn({original("o1", minutes(5))});
  makePage();
  int minimum = 0, natural = 0;
  page->get_preferred_width(minimum, natural);
  // The page's minimum must fit 30% of 1150, i.e. 345 pixels.
  EXPECT_LE(minimum, 1150 * 30 / 100) << "originals page";
  FeedDetailsPage reader(
      FeedItem::fromArticle(original("o2", minutes(1)), "en"), true,
      FeedDetailsPorts{
          .feed = ports(), .ensureReadLoaded = [] {}, .markRead = [](const std::string&) {}});
  reader.show_all();
  reader.get_preferred_width(minimum, natural);
  // The reader's minimum must fit 45% of 1150, which is 517 in integer arithmetic.
  EXPECT_LE(minimum, 1150 * 45 / 100) << "reader";
}

}  // namespace
}  // namespace vantrel
