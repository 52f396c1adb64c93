#include "app/features/feed/presentation/pages/feed_page.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "../feed/feed_test_support.h"
#include "../support/fake_app_repository.h"
#include "app/core/services/image_cache.h"
#include "engine/observable.h"
#include "engine/testing/fake_http_client.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using namespace vantrel::testing;
using std::chrono::minutes;
using vantrel_test::pumpUntil;

// The page with a real feed controller over a scripted repository, and plain values standing in
// for the language, profile, playback and saved controllers.
class FeedPageTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
    FeedBlocDependencies deps;
    deps.repository = &repo;
    deps.listened = ListenedIdsSource{[]() -> engine::Task<void> { co_return; },
                                      [this]() -> const IdSet& { return listened; },
                                      [](std::function<void()>) { return engine::Subscription(); }};
    deps.onboardingCategories = []() -> engine::Task<std::vector<std::string>> {
      co_return std::vector<std::string>{};
    };
    deps.onboardingRegion = []() -> engine::Task<std::optional<std::string>> {
      co_return std::nullopt;
    };
    feed = std::make_unique<FeedBloc>(std::move(deps));
  }
  void TearDown() override {
    window.reset();
    page.reset();
    feed.reset();
    UiTest::TearDown();
  }

  void makePage() {
    FeedPagePorts ports{
        .texts = [this]() -> const AppLocalizations& { return lookupAppLocalizations(language); },
        .listenLanguage =
            [this](auto fn) { return languageChanged.listen([fn](const int&) { fn(); }); },
        .profileFilters = [this] { return filters; },
        .listenProfile =
            [this](auto fn) { return profileChanged.listen([fn](const int&) { fn(); }); },
        .playback = [this] { return playback; },
        .listenPlayback =
            [this](auto fn) { return playbackChanged.listen([fn](const int&) { fn(); }); },
        .sendPlayback = [this](PlaybackEvent e) { sent.push_back(e); },
        .isSaved = [this](const std::string& id) { return saved.count(id) > 0; },
        .listenSaved = {},
        .toggleSaved = [this](const FeedItemPtr& i) { toggled.push_back(i->id); },
        .share = {},
        .selection = &selection,
        .openReader = {},
    };
    page = std::make_unique<FeedPage>(*feed, std::move(ports));
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(520, 900);
    window->add(*page);
    window->show_all();
  }

  bool showing(const std::string& name) {
    return pumpUntil([&] { return page->visibleName() == name; }, 3s);
  }

  FakeAppRepository repo;
  IdSet listened;
  std::unique_ptr<FeedBloc> feed;
  std::unique_ptr<FeedPage> page;
  std::unique_ptr<Gtk::Window> window;
  std::string language = "en";
  engine::Stream<int> languageChanged, profileChanged, playbackChanged;
  FeedProfileFilters filters{{"Sports", "Tech"}, "Europe"};
  PlaybackState playback;
  std::set<std::string> saved;
  std::vector<PlaybackEvent> sent;
  std::vector<std::string> toggled;
  DesktopArticleSelection selection;
};

TEST_F(FeedPageTest, LoadingThenCardsInOrderWithChips) {
  repo.profile.thenReturn(std::nullopt);
  // The feed is held until the loading view has been seen: on a busy machine a timed answer can
  // come before the test looks.
  repo.userFeed.thenHold();
  makePage();
  feed->add(LoadFeed{"en", std::vector<std::string>{"Sports", "Tech"}, std::vector<std::string>{}});
  ASSERT_TRUE(showing("loading"));
  ASSERT_TRUE(pumpUntil([&] { return repo.userFeed.heldCount() == 1; }, 3s));
  repo.userFeed.release(0, {article({.id = "b", .age = minutes(30), .categories = {"Sports"}}),
                            article({.id = "a", .age = minutes(5), .categories = {"Tech"}})});
  ASSERT_TRUE(showing("loaded"));
  EXPECT_EQ(page->cardIds(), (std::vector<std::string>{"a", "b"}));
  const auto labels = page->chips().labels();
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[0], "🔥 HOT");
  EXPECT_EQ(labels[1], "All");
  EXPECT_EQ(page->chips().selectedLabel(), "All");
  EXPECT_FALSE(page->emptyViewShown());

  // Listen sends the narration of the card's item; the card then follows the playback state.
  page->card("a")->listenButton().clicked();
  ASSERT_EQ(sent.size(), 1u);
  const auto& play = std::get<PlayArticleTts>(sent[0]);
  EXPECT_EQ(play.title, "Story\u00A0a");
  EXPECT_EQ(play.subtitle, play.feedItem->sourceName + " • Vantrel");
  EXPECT_EQ(play.languageCode, "en");
  playback.status = PlaybackStatus::paused;
  playback.title = play.title;
  playback.feedItem = play.feedItem;
  playbackChanged.add(1);
  page->card("a")->listenButton().clicked();
  EXPECT_EQ(sent.back(), PlaybackEvent(ResumePlayback{}));

  // Digest and opening a card.
  page->card("b")->digestButton().clicked();
  EXPECT_EQ(toggled, std::vector<std::string>{"b"});
  saved.insert("b");
  playbackChanged.add(1);
  EXPECT_EQ(page->card("b")->digestButton().labelText(), "In Digest");
}

TEST_F(FeedPageTest, EmptyFeedShowsChipsAndTryAgainRefreshes) {
  repo.profile.thenReturn(std::nullopt).thenReturn(std::nullopt);
  repo.userFeed.thenReturn({}).thenReturn(
      {article({.id = "x", .age = minutes(1), .categories = {"Sports"}})}, 100);
  makePage();
  feed->add(LoadFeed{"en", std::vector<std::string>{"Sports"}, std::vector<std::string>{}});
  ASSERT_TRUE(showing("loaded"));
  EXPECT_TRUE(page->emptyViewShown());
  EXPECT_TRUE(page->cardIds().empty());
  EXPECT_EQ(page->tryAgainButton().get_label(), "Try Again");
  page->tryAgainButton().clicked();
  EXPECT_TRUE(page->refreshing());
  ASSERT_TRUE(pumpUntil([&] { return !page->refreshing(); }, 3s));
  EXPECT_EQ(page->cardIds(), std::vector<std::string>{"x"});
  EXPECT_FALSE(page->emptyViewShown());
}

TEST_F(FeedPageTest, ProfileRegionChangeRefreshesOnceAndLanguageChangeReloads) {
  repo.profile.thenReturn(std::nullopt).thenReturn(std::nullopt).thenReturn(std::nullopt);
  repo.userFeed.thenReturn({article({.id = "a", .age = minutes(1), .categories = {"Sports"}})})
      .thenReturn({article({.id = "a", .age = minutes(1), .categories = {"Sports"}})})
      .thenReturn({article({.id = "a", .age = minutes(1), .categories = {"Sports"}})}, 300);
  makePage();
  feed->add(LoadFeed{"en", std::vector<std::string>{"Sports", "Tech"}, std::vector<std::string>{}});
  ASSERT_TRUE(showing("loaded"));
  const size_t before = repo.callsTo("getUserFeed").size();
  profileChanged.add(1);  // nothing changed: no fetch
  filters.region = "North America";
  profileChanged.add(1);
  ASSERT_TRUE(pumpUntil([&] { return repo.callsTo("getUserFeed").size() == before + 1; }, 3s));
  EXPECT_EQ(repo.callsTo("getUserFeed").back().region, "North America");

  language = "uk";
  languageChanged.add(1);
  ASSERT_TRUE(showing("loading"));
  ASSERT_TRUE(showing("loaded"));
  EXPECT_EQ(page->chips().labels()[1], "Всі");
  EXPECT_EQ(page->chips().labels()[0], "🔥 ГАРЯЧЕ");
  // The only story has no Ukrainian narration, so the Ukrainian feed is empty.
  EXPECT_TRUE(page->cardIds().empty());
  EXPECT_EQ(page->tryAgainButton().get_label(), "Спробувати знову");
}

std::vector<Article> manyArticles(const std::string& prefix, int count) {
  std::vector<Article> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(article(
        {.id = prefix + std::to_string(i), .age = minutes(i + 1), .categories = {"Sports"}}));
  }
  return out;
}

std::vector<std::string> loadedIds(const FeedState& state) {
  const auto* loaded = std::get_if<FeedLoaded>(&state);
  return loaded ? idsOf(loaded->items) : std::vector<std::string>{};
}

bool isPrefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// A long list shows its first cards at once and the rest shortly after, always in the list's order;
// a list arriving while the previous one is still being built replaces it exactly.
TEST_F(FeedPageTest, LongListBuildsInOrderAndANewListMidwayReplacesIt) {
  const int kCount = static_cast<int>(FeedPage::kFirstCards + 3 * FeedPage::kCardBatch + 1);
  auto first = manyArticles("a", kCount);
  // The second list keeps some cards (reordered: the oldest first now), drops the rest, adds new.
  std::vector<Article> second;
  for (int i = 0; i < kCount; i += 2)
    second.push_back(article(
        {.id = "a" + std::to_string(i), .age = minutes(200 - i), .categories = {"Sports"}}));
  for (auto& a : manyArticles("b", 5)) second.push_back(a);
  repo.profile.otherwise(std::nullopt);
  repo.userFeed.thenReturn(first).thenReturn(second);
  makePage();

  bool builtWhenFirstArrived = true;
  std::vector<std::string> atFirst;
  int loadedSeen = 0;
  auto sub = feed->listen([&](const FeedState& state) {
    if (!std::holds_alternative<FeedLoaded>(state)) return;
    if (++loadedSeen != 1) return;
    builtWhenFirstArrived = page->allCardsBuilt();
    atFirst = page->cardIds();
    feed->add(RefreshFeed{"en", std::nullopt, std::nullopt});
  });
  feed->add(LoadFeed{"en", std::vector<std::string>{"Sports"}, std::vector<std::string>{}});
  ASSERT_TRUE(pumpUntil([&] { return loadedSeen == 2 && page->allCardsBuilt(); }, 3s));
  EXPECT_FALSE(builtWhenFirstArrived);
  EXPECT_EQ(atFirst.size(), FeedPage::kFirstCards);
  const auto expected = loadedIds(feed->state());
  ASSERT_EQ(expected.size(), second.size());
  EXPECT_EQ(page->cardIds(), expected);
  EXPECT_EQ(page->card("a1"), nullptr);
  vantrel_test::syncDisplay();
  EXPECT_EQ(page->cardIds(), expected);
}

TEST_F(FeedPageTest, LongListEndsWithEveryCardAndShowsAPrefixMeanwhile) {
  repo.profile.otherwise(std::nullopt);
  repo.userFeed.thenReturn(manyArticles("a", 40));
  makePage();
  feed->add(LoadFeed{"en", std::vector<std::string>{"Sports"}, std::vector<std::string>{}});
  ASSERT_TRUE(pumpUntil([&] { return std::holds_alternative<FeedLoaded>(feed->state()); }, 3s));
  const auto expected = loadedIds(feed->state());
  ASSERT_EQ(expected.size(), 40u);
  bool alwaysPrefix = true;
  ASSERT_TRUE(pumpUntil(
      [&] {
        alwaysPrefix = alwaysPrefix && isPrefix(page->cardIds(), expected);
        return page->allCardsBuilt();
      },
      3s));
  EXPECT_TRUE(alwaysPrefix);
  EXPECT_EQ(page->cardIds(), expected);
}

// The page goes away (the window rebuilt for another language) in the same turn its cards
// arrived, before GTK laid them out: the look for pictures in view that was to follow the layout
// never runs for the gone page, so nothing is fetched for its cards. A page that stays fetches
// the pictures of the cards in view.
TEST_F(FeedPageTest, APageGoneBeforeItsCardsAreLaidOutFetchesNoPicture) {
  auto http = std::make_shared<engine::testing::FakeHttpClient>();
  const auto dir = std::filesystem::temp_directory_path() /
                   ("vt-feed-page-images-" + std::to_string(::getpid()));
  ImageCache::setInstanceForTesting(std::make_unique<ImageCache>(http, dir));
  std::vector<Article> articles = manyArticles("a", 3);
  for (auto& a : articles) a.imageUrl = "http://img.test/" + a.id + ".png";
  repo.profile.otherwise(std::nullopt);
  repo.userFeed.thenReturn(articles);
  for (const bool pageStays : {true, false}) {
    SCOPED_TRACE(pageStays ? "the page stays" : "the page goes");
    http->clearRequests();
    makePage();  // the second page shows the cards already loaded at once
    if (!std::holds_alternative<FeedLoaded>(feed->state()))
      feed->add(LoadFeed{"en", std::vector<std::string>{"Sports"}, std::vector<std::string>{}});
    // One main-loop turn at a time, so the page can go in the turn that showed its cards.
    pumpUntil([&] { return page->cardIds().size() >= 3; }, 3s);
    ASSERT_EQ(page->cardIds().size(), 3u);
    if (!pageStays) {
      window.reset();
      page.reset();
    }
    vantrel_test::syncDisplay();
    if (pageStays) {
      EXPECT_TRUE(pumpUntil([&] { return http->requests().size() == 3; }, 3s));
    } else {
      EXPECT_TRUE(http->requests().empty());
    }
    window.reset();
    page.reset();
  }
  ImageCache::setInstanceForTesting(nullptr);
  std::filesystem::remove_all(dir);
}

// The list does not redraw itself as a whole when its height changes (that would redraw the cards
// in view for every batch appended below them): what a shorter list leaves behind must still be
// redrawn by what moved or went. The window after a long list was replaced by a short one shows
// the same pixels as after a redraw of the whole window.
TEST_F(FeedPageTest, AShorterListLeavesNothingOfTheLongerOneOnScreen) {
  repo.profile.otherwise(std::nullopt);
  std::vector<Article> shorter = {
      article({.id = "s1", .age = minutes(3), .categories = {"Sports"}})};
  repo.userFeed.thenReturn(manyArticles("a", 6)).thenReturn(shorter);
  makePage();
  // Past the page's crossfade and any fade of the scroll indicator's first showing, and until the
  // frames that follow a change have been painted.
  auto settle = [&] { return vantrel_test::settleFrames(GTK_WIDGET(page->gobj()), 600ms); };
  // What the X server shows of the page, left of where a scroll indicator can appear.
  auto shown = [&] {
    auto window = page->get_window();
    const int w = page->get_allocated_width() - 24, h = page->get_allocated_height();
    auto pixbuf = Gdk::Pixbuf::create(window, 0, 0, w, h);
    return std::string(reinterpret_cast<const char*>(pixbuf->get_pixels()),
                       static_cast<size_t>(pixbuf->get_rowstride()) * h);
  };
  feed->add(LoadFeed{"en", std::vector<std::string>{"Sports"}, std::vector<std::string>{}});
  ASSERT_TRUE(pumpUntil([&] { return page->cardIds().size() == 6 && page->allCardsBuilt(); }, 3s));
  ASSERT_TRUE(settle());
  const std::string longList = shown();

  feed->add(RefreshFeed{"en", std::nullopt, std::nullopt});
  ASSERT_TRUE(pumpUntil([&] { return page->cardIds() == std::vector<std::string>{"s1"}; }, 3s));
  ASSERT_TRUE(settle()) << "no frame was painted after the change, or frames never stopped";
  const std::string afterChange = shown();
  window->queue_draw();
  ASSERT_TRUE(settle());
  const std::string redrawn = shown();
  EXPECT_NE(afterChange, longList);
  EXPECT_TRUE(afterChange == redrawn) << "pixels of the longer list were left on screen";
}

// The error view shows the message with a way out: Try Again refreshes (held while it runs), a
// second failure keeps the error, and a success shows the cards.
TEST_F(FeedPageTest, FeedErrorShowsTheMessageAndTryAgainRecovers) {
  repo.profile.thenReturn(std::nullopt).thenReturn(std::nullopt).thenReturn(std::nullopt);
  repo.userFeed.thenFail("boom")
      .thenFail("still down")
      .thenReturn({article({.id = "x", .age = minutes(1), .categories = {"Sports"}})}, 100);
  repo.articles.thenFail("boom").thenFail("still down");
  makePage();
  feed->add(LoadFeed{"en", std::vector<std::string>{"Sports"}, std::vector<std::string>{}});
  ASSERT_TRUE(showing("error"));
  EXPECT_EQ(page->errorText(), FeedBloc::kLoadFailedMessage);
  EXPECT_EQ(page->errorRetryButton().get_label(), "Try Again");
  EXPECT_TRUE(page->errorRetryButton().get_visible());

  page->errorRetryButton().clicked();
  EXPECT_FALSE(page->errorRetryButton().get_sensitive());
  ASSERT_TRUE(pumpUntil([&] { return !page->refreshing(); }, 3s));
  EXPECT_EQ(page->visibleName(), "error");
  EXPECT_EQ(page->errorText(), FeedBloc::kRefreshFailedMessage);
  EXPECT_TRUE(page->errorRetryButton().get_sensitive());

  page->errorRetryButton().clicked();
  ASSERT_TRUE(showing("loaded"));
  EXPECT_EQ(page->cardIds(), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace vantrel
