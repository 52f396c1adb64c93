// The feed's publish path: 100 fetched articles filtered for the selected chip, turned into feed
// items and ranked for the main feed (with 30 of them already listened to). Goal: median under
// 0.2 ms. The second benchmark runs a whole refresh through FeedBloc with an answer that arrives
// at once, so it adds the event dispatch and the fetch-side filtering.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/core/utils/article_ranking.h"
#include "app/core/utils/feed_filters.h"
#include "app/core/utils/id_set.h"
#include "app/features/feed/presentation/bloc/feed_bloc.h"
#include "engine/observable.h"
#include "engine/testing/fake_loop.h"
#include "tests/app/support/fake_app_repository.h"

namespace {

using std::chrono::minutes;

// A fixed wall time shared by the fake loop and the articles' timestamps, so every run sees the
// same article ages.
const engine::WallTime kNow{std::chrono::seconds(1773144000)};

// Newest first, 17 minutes apart. Article i takes categories i % 5 and (i + 2) % 5 and region i %
// 5. For example, article 3 is Sports and World News in Global. Every seventh article, starting at
// article-0, is hot.
std::vector<vantrel::Article> hundredArticles() {
  const char* categories[] = {"World News", "Technology & AI", "Science & Space", "Sports",
                              "Business & Economy"};
  const char* regions[] = {"Europe", "North America", "Asia", "Global", "Latin America"};
  std::vector<vantrel::Article> out;
  for (int i = 0; i < 100; ++i) {
    vantrel::Article a;
    a.id = "article-" + std::to_string(i);
    a.title = "Researchers unveil a new approach to grid-scale storage, story " + std::to_string(i);
    a.summary = "A consortium of universities reported results that could cut costs.";
    a.categories = {categories[i % 5], categories[(i + 2) % 5]};
    a.regions = {regions[i % 5]};
    a.isHot = i % 7 == 0;
    a.createdAt = kNow - minutes(i * 17);
    a.publishedAt = kNow - minutes(i * 17 + 5);
    a.audioUrlEn = "https://media.example/" + a.id + ".m4a";
    a.imageUrl = "https://images.example/" + a.id + ".jpg";
    out.push_back(std::move(a));
  }
  return out;
}

// Marks every third article as listened, starting at article-0: ids 0, 3, 6, … up to 99.
vantrel::IdSet thirtyListened() {
  std::vector<std::string> ids;
  for (int i = 0; i < 100; i += 3) ids.push_back("article-" + std::to_string(i));
  return vantrel::IdSet(ids);
}

void BM_FeedPublishPath(benchmark::State& state) {
  engine::testing::FakeLoop loop(kNow);
  vantrel::FeedFilterRules rules;
  rules.articles = hundredArticles();
  rules.categories = {"Sports", "Technology & AI"};
  rules.regions = {"Europe"};
  const auto listened = thirtyListened();
  // Each timed pass covers three steps: filtering, turning the visible articles into feed items,
  // and ranking.
  for (auto _ : state) {
    std::vector<vantrel::FeedItemPtr> items;
    for (auto& article : rules.visibleArticles()) {
      items.push_back(vantrel::FeedItem::fromArticle(std::move(article), rules.languageCode));
    }
    auto ranked = vantrel::ArticleRanking::byMainFeed(
        std::move(items), vantrel::ArticleRanking::in(listened), rules.preferredRegion());
    // Keeps the ranked result observable so the compiler cannot drop the work that produced it.
    benchmark::DoNotOptimize(ranked.data());
  }
}
// Runs 15 repetitions and reports only their mean, median and spread.
BENCHMARK(BM_FeedPublishPath)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// The items are built once, outside the timed loop, so only the main-feed ranking is measured.
void BM_MainFeedRankingOnly(benchmark::State& state) {
  engine::testing::FakeLoop loop(kNow);
  std::vector<vantrel::FeedItemPtr> items;
  for (auto& a : hundredArticles())
    items.push_back(vantrel::FeedItem::fromArticle(std::move(a), "en"));
  const auto listened = thirtyListened();
  const std::optional<std::string> region = "Europe";
  for (auto _ : state) {
    auto ranked =
        vantrel::ArticleRanking::byMainFeed(items, vantrel::ArticleRanking::in(listened), region);
    benchmark::DoNotOptimize(ranked.data());
  }
}
BENCHMARK(BM_MainFeedRankingOnly)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

void BM_FeedBlocRefresh(benchmark::State& state) {
  engine::testing::FakeLoop loop(kNow);
  vantrel::testing::FakeAppRepository repo;
  repo.userFeed.otherwise(hundredArticles());
  engine::Observable<vantrel::IdSet> listened(thirtyListened());
  vantrel::FeedBlocDependencies deps;
  deps.repository = &repo;
  // The listened source is made of three callables. The first is a preparation task that completes
  // at once. The second is a getter for the current set. The third registers a change callback.
  deps.listened = vantrel::ListenedIdsSource{
      []() -> engine::Task<void> { co_return; },
      [&listened]() -> const vantrel::IdSet& { return listened.value(); },
      [&listened](std::function<void()> cb) {
        // Adapts the bloc's argument-less callback to the observable's IdSet listener and returns
        // the subscription it gives.
        return listened.listen([cb = std::move(cb)](const vantrel::IdSet&) { cb(); });
      }};
  vantrel::FeedBloc bloc(std::move(deps));
  int published = 0;
  // Counts every state the bloc publishes, so the check after the loop can see whether each
  // refresh produced one.
  auto sub = bloc.listen([&](const vantrel::FeedState&) { ++published; });
  const std::vector<std::string> categories = {"Sports", "Technology & AI"};
  const std::vector<std::string> regions = {"Europe"};
  for (auto _ : state) {
    bloc.add(vantrel::RefreshFeed{"en", categories, regions});
    // Runs the queued event and the immediately answered fetch to completion, so each iteration is
    // one whole refresh.
    loop.runUntilIdle();
    // Clearing the fake repository's recorded calls stops the list from growing across iterations.
    repo.calls.clear();
  }
  // Exactly one publish per iteration is expected; any other count marks the benchmark as failed.
  if (published != static_cast<int>(state.iterations()))
    state.SkipWithError("a refresh did not publish");
}
BENCHMARK(BM_FeedBlocRefresh)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
