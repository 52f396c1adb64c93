// Instant feed radio: which items make the queue, the replay when everything was heard, and the
// message for a feed with nothing narrated (also while it loads or after it failed).

#include "app/features/feed/presentation/feed_radio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "engine/testing/log_capture.h"
#include "tests/app/feed/feed_test_support.h"
#include "tests/app/support/fake_app_repository.h"
#include "tests/app/utils/store_test_support.h"

namespace vantrel {
namespace {

using ::testing::ElementsAreArray;

// en and es hold audio URLs; null means no narration. Blank strings also count as none (items d
// and f below).
struct Narration {
  const char* id;
  const char* en;  // null: no narration in English
  const char* es;
};

// Items are built for the language the feed was loaded in, as the feed builds them.
FeedItemPtr item(const Narration& n, std::string_view language = "en") {
  // Built through fromArticle with the feed's language, so the item's title follows that language.
  Article a;
  a.id = n.id;
  a.title = std::string("Story ") + n.id;
  a.titleEs = std::string("Historia ") + n.id;
  if (n.en) a.audioUrlEn = n.en;
  if (n.es) a.audioUrlEs = n.es;
  return FeedItem::fromArticle(std::move(a), language);
}

std::vector<FeedItemPtr> feed(std::initializer_list<Narration> ns,
                              std::string_view language = "en") {
  std::vector<FeedItemPtr> out;
  for (const auto& n : ns) out.push_back(item(n, language));
  return out;
}

std::vector<std::string> ids(const std::vector<FeedItemPtr>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i->id);
  return out;
}

const char* const kUrl = "https://media.example/x.m4a";

TEST(FeedRadioTest, QueueIsTheUnheardNarratedItemsOrElseAllNarratedOnes) {
  // The source is rebuilt in each case's language, since items carry language-specific fields.
  const auto sourceIn = [](std::string_view language) {
    return feed({{"a", kUrl, nullptr},
                 {"b", nullptr, kUrl},
                 {"c", kUrl, kUrl},
                 {"d", "   ", nullptr},
                 {"e", kUrl, nullptr},
                 {"f", "", kUrl}},
                language);
  };
  struct Case {
    const char* label;
    std::string language;
    std::set<std::string> heard;
    std::vector<std::string> queue;  // empty: no queue
  };
  // English narrations are a, c and e, since d is blank and f empty. Spanish ones are b, c and f.
  // "es-MX" uses the Spanish narrations, so hearing b leaves c and f. Heard items without
  // narration change nothing. When every narrated item is heard, all are queued again. Ukrainian
  // has no narration at all, so no queue is built.
  const Case cases[] = {
      {"nothing heard", "en", {}, {"a", "c", "e"}},
      {"some heard", "en", {"a", "e"}, {"c"}},
      {"heard items without narration do not matter", "en", {"b", "d"}, {"a", "c", "e"}},
      {"every narrated item heard: play them all again", "en", {"a", "c", "e"}, {"a", "c", "e"}},
      {"another language has other narrations", "es", {}, {"b", "c", "f"}},
      {"everything heard in Spanish", "es", {"a", "b", "c", "d", "e", "f"}, {"b", "c", "f"}},
      {"a regional code", "es-MX", {"b"}, {"c", "f"}},
      {"no narration at all in the language", "uk", {}, {}},
  };
  for (const auto& c : cases) {
    auto q = buildFeedRadioQueue(sourceIn(c.language), c.language,
                                 [&](const std::string& id) { return c.heard.count(id) > 0; });
    // An empty expected list means the builder must return no queue at all.
    if (c.queue.empty()) {
      EXPECT_FALSE(q) << c.label;
      continue;
    }
    ASSERT_TRUE(q) << c.label;
    EXPECT_THAT(ids(q->items), ElementsAreArray(c.queue)) << c.label;
    EXPECT_EQ(q->startIndex, 0) << c.label;
    // The queue keeps the requested code as given, "es-MX" included.
    EXPECT_EQ(q->languageCode, c.language) << c.label;
  }
}

TEST(FeedRadioTest, QueueItemsAreRebuiltForTheLanguageAndTheSourceIsLeftAlone) {
  // A feed loaded in English, played after the app switched to Spanish.
  const auto source = feed({{"a", kUrl, kUrl}, {"b", kUrl, kUrl}});
  // Copying the vector lets the check below show that the source still holds the same items in the
  // same order after building.
  const auto before = source;
  auto q = buildFeedRadioQueue(source, "es", [](const std::string&) { return false; });
  ASSERT_TRUE(q);
  ASSERT_EQ(q->items.size(), 2u);
  // Queue items are rebuilt for "es", so their titles are the Spanish ones even though the source
  // was built in English.
  EXPECT_EQ(q->items[0]->title, "Historia a");
  EXPECT_EQ(q->items[1]->title, "Historia b");
  EXPECT_EQ(source, before);
  EXPECT_EQ(source[0]->title, "Story a");
}

// Collects each playback event handed to the sink. The returned callback captures this, so the
// Started must outlive any call to it.
struct Started {
  std::vector<PlaybackEvent> sent;
  std::function<void(PlaybackEvent)> send() {
    return [this](PlaybackEvent e) { sent.push_back(std::move(e)); };
  }
};

TEST(FeedRadioTest, StartSendsTheQueueAndReportsNothing) {
  Started s;
  const auto source = feed({{"a", kUrl, nullptr}, {"b", kUrl, nullptr}});
  // Only "a" counts as heard, so the queue is just "b". No returned message means the radio
  // started.
  auto message = startInstantFeedRadio([&] { return source; }, Locale::english(), s.send(),
                                       [](const std::string& id) { return id == "a"; });
  EXPECT_EQ(message, std::nullopt);
  ASSERT_EQ(s.sent.size(), 1u);
  const auto* q = std::get_if<PlayFeedRadioQueue>(&s.sent[0]);
  ASSERT_NE(q, nullptr);
  EXPECT_THAT(ids(q->items), ElementsAreArray({"b"}));
  EXPECT_EQ(q->languageCode, "en");
}

TEST(FeedRadioTest, NothingToPlayReportsTheMessageInTheAppLanguage) {
  const auto unnarrated = feed({{"a", nullptr, nullptr}, {"b", "  ", nullptr}});
  struct Case {
    const char* label;
    VisualFeedArticles feed;
  };
  // Four ways to have nothing to play: an empty list, a reader that throws (its exception is not
  // passed on), no reader at all, and items without narration. Each gives the locale's message and
  // sends nothing.
  const Case cases[] = {
      {"feed loading or failed (no items)", [] { return std::vector<FeedItemPtr>{}; }},
      {"feed not readable", []() -> std::vector<FeedItemPtr> { throw std::runtime_error("x"); }},
      {"no feed at all", nullptr},
      {"nothing narrated", [&] { return unnarrated; }},
  };
  const std::pair<Locale, const char*> locales[] = {
      {Locale::english(), "No narrated stories are available in your feed right now."},
      {Locale::spanish(), "No hay historias narradas disponibles en tu feed ahora mismo."},
      {Locale::ukrainian(), "Зараз у стрічці немає озвучених історій."},
  };
  for (const auto& c : cases) {
    for (const auto& [locale, text] : locales) {
      Started s;
      auto message =
          startInstantFeedRadio(c.feed, locale, s.send(), [](const std::string&) { return false; });
      EXPECT_EQ(message, text) << c.label << " / " << locale.languageCode();
      EXPECT_TRUE(s.sent.empty()) << c.label;
    }
  }
}

TEST(FeedRadioTest, OnlyALoadedFeedHasItems) {
  const auto items = feed({{"a", kUrl, nullptr}});
  // Only a loaded state exposes items; initial, loading and error states give an empty list.
  EXPECT_TRUE(visualFeedArticles(FeedState{FeedInitial{}}).empty());
  EXPECT_TRUE(visualFeedArticles(FeedState{FeedLoading{}}).empty());
  EXPECT_TRUE(visualFeedArticles(FeedState{FeedError{"Could not load the feed."}}).empty());
  FeedLoaded loaded;
  loaded.items = items;
  EXPECT_EQ(visualFeedArticles(FeedState{loaded}), items);
}

// The real feed controller, answered by a scripted repository: nothing to play while it loads or
// after it failed; its published order once loaded.
TEST(FeedRadioTest, FollowsTheFeedControllerThroughItsStates) {
  engine::testing::FakeLoop loop{testing::fixedNow()};
  engine::testing::LogCapture log;
  testing::FakeAppRepository repo;
  engine::Observable<IdSet> listened;
  FeedBlocDependencies deps;
  deps.repository = &repo;
  // The listened source is built from three parts: a load step that finishes at once, a getter for
  // the current set, and a subscription that forwards every change to the callback.
  deps.listened = ListenedIdsSource{
      []() -> engine::Task<void> { co_return; }, [&]() -> const IdSet& { return listened.value(); },
      [&](std::function<void()> cb) {
        return listened.listen([cb = std::move(cb)](const IdSet&) { cb(); });
      }};
  deps.onboardingCategories = []() -> engine::Task<std::vector<std::string>> {
    co_return std::vector<std::string>{};
  };
  deps.onboardingRegion = []() -> engine::Task<std::optional<std::string>> {
    co_return std::nullopt;
  };
  FeedBloc bloc(std::move(deps));
  const std::string noStories = "No narrated stories are available in your feed right now.";
  const auto isHeard = [](const std::string&) { return false; };

  Started initial;
  // Before any load the bloc has no items, so the message is returned.
  EXPECT_EQ(startInstantFeedRadio(bloc, Locale::english(), initial.send(), isHeard), noStories);

  repo.userFeed.thenReturn(
      {testing::article({.id = "older", .age = std::chrono::minutes(50), .regions = {"Global"}}),
       testing::article({.id = "silent",
                         .age = std::chrono::minutes(5),
                         .regions = {"Global"},
                         .narratedEn = false}),
       testing::article({.id = "newer", .age = std::chrono::minutes(10), .regions = {"Global"}})},
      1000);
  bloc.add(LoadFeed{"en", std::vector<std::string>{}, std::vector<std::string>{}});
  // runUntilIdle stops with the bloc still in FeedLoading, which lets the radio be queried
  // mid-load.
  loop.runUntilIdle();
  ASSERT_TRUE(std::holds_alternative<FeedLoading>(bloc.state()));
  Started loading;
  EXPECT_EQ(startInstantFeedRadio(bloc, Locale::english(), loading.send(), isHeard), noStories);
  EXPECT_TRUE(loading.sent.empty());

  loop.runAll();
  ASSERT_TRUE(std::holds_alternative<FeedLoaded>(bloc.state()));
  // The expected queue is derived from the bloc's published order, not the input order. The only
  // change is dropping the unnarrated item, which leaves 2.
  const auto shown = ids(std::get<FeedLoaded>(bloc.state()).items);
  Started loaded;
  EXPECT_EQ(startInstantFeedRadio(bloc, Locale::english(), loaded.send(), isHeard), std::nullopt);
  ASSERT_EQ(loaded.sent.size(), 1u);
  std::vector<std::string> expected;
  for (const auto& id : shown) {
    if (id != "silent") expected.push_back(id);
  }
  EXPECT_THAT(ids(std::get<PlayFeedRadioQueue>(loaded.sent[0]).items), ElementsAreArray(expected));
  EXPECT_EQ(expected.size(), 2u);

  // A failed reload replaces the loaded items with FeedError, so nothing is playable again.
  repo.userFeed.thenFail("offline");
  bloc.add(LoadFeed{"en", std::vector<std::string>{}, std::vector<std::string>{}});
  loop.runAll();
  ASSERT_TRUE(std::holds_alternative<FeedError>(bloc.state()));
  Started failed;
  EXPECT_EQ(startInstantFeedRadio(bloc, Locale::english(), failed.send(), isHeard), noStories);
  EXPECT_TRUE(failed.sent.empty());
}

// Without an explicit rule, the listened marks of the process decide.
class FeedRadioListenedTest : public testing::StoreTest {};

// Without an explicit heard rule the store's marks decide. Marking both narrated items makes the
// next start replay them all.
TEST_F(FeedRadioListenedTest, ListenedMarksComeFromTheStore) {
  run(ArticleListenProgress::ensureLoaded());
  run(ArticleListenProgress::mark("a"));
  const auto source = feed({{"a", kUrl, nullptr}, {"b", kUrl, nullptr}});
  Started s;
  EXPECT_EQ(startInstantFeedRadio([&] { return source; }, Locale::english(), s.send()),
            std::nullopt);
  ASSERT_EQ(s.sent.size(), 1u);
  EXPECT_THAT(ids(std::get<PlayFeedRadioQueue>(s.sent[0]).items), ElementsAreArray({"b"}));

  run(ArticleListenProgress::mark("b"));
  Started again;
  startInstantFeedRadio([&] { return source; }, Locale::english(), again.send());
  ASSERT_EQ(again.sent.size(), 1u);
  EXPECT_THAT(ids(std::get<PlayFeedRadioQueue>(again.sent[0]).items), ElementsAreArray({"a", "b"}));
}

}  // namespace
}  // namespace vantrel
