// captureStoryCardFromItem with the article's picture already in the image cache: from the call
// to the 1080 × 1350 PNG written, renamed into place. Goal: median under 150 ms. Run under a
// display (xvfb-run -a). The picture (a generated 720 × 405 PNG served by a fake HTTP client) is
// decoded at both of the card's sizes before timing starts, as it is after the share sheet's
// preview has shown it.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/features/feed/presentation/share/story_card_capture.h"
#include "app/features/feed/presentation/widgets/story_card.h"
#include "bench/feed_page_bench_support.h"

namespace {

using namespace feed_bench;

std::unique_ptr<TempDir> g_temp;
std::unique_ptr<PictureServer> g_pictures;

template <class T>
std::optional<T> run(engine::Task<T> task) {
  std::optional<T> out;
  bool done = false;
  engine::spawn([](engine::Task<T> t, std::optional<T>* o, bool* d) -> engine::Task<void> {
    try {
      o->emplace(co_await std::move(t));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "capture failed: %s\n", e.what());
    }
    *d = true;
  }(std::move(task), &out, &done));
  pumpUntil([&] { return done; }, std::chrono::milliseconds(30000));
  return out;
}

void BM_CaptureStoryCard_CachedPicture(benchmark::State& state) {
  vantrel::Article article;
  article.id = "bench";
  article.title = "Night trains return across the continent as demand for slow travel grows";
  article.summary = "Operators add sleeper routes between eight capitals this winter.";
  article.categories = {"Lifestyle & Travel"};
  article.imageUrl = pictureUrl(0);
  auto item = vantrel::FeedItem::fromArticle(article, "en");
  // Both decoded sizes into the cache.
  run(vantrel::StoryCardPictures::load(article.imageUrl));
  const auto dir = g_temp->path() / "cards";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto file = run(vantrel::captureStoryCardFromItem(item, "en", dir));
    const auto end = std::chrono::steady_clock::now();
    if (!file) {
      state.SkipWithError("capture failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

BENCHMARK(BM_CaptureStoryCard_CachedPicture)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (!initDisplay()) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  g_setenv("VANTREL_DATA_DIR", VANTREL_BENCH_BUNDLE_DATA_DIR, TRUE);
  g_temp = std::make_unique<TempDir>();
  g_pictures = std::make_unique<PictureServer>(g_temp->path() / "pictures");
  vantrel::ImageCache::setInstanceForTesting(
      std::make_unique<vantrel::ImageCache>(g_pictures->http(), g_temp->path() / "images"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vantrel::ImageCache::setInstanceForTesting(nullptr);
  g_pictures.reset();
  g_temp.reset();
  return 0;
}
