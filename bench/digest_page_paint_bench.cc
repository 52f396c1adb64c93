// My Digest with 100 saved items: from the saved controller's state changing to SavedLoaded until
// the frame clock's "after-paint" that follows a draw of the window with the list in it. Each
// iteration puts a fresh page (showing its placeholders) in the 1400 × 900 window's left column,
// publishes a digest of 100 items saved today (articles without pictures and segments, mixed as
// added), and times that change to the painted list. Goal: median under 50 ms. Run under a display
// (xvfb-run -a). That frame holds the first cards (more than the column shows); the others are made
// a batch per idle turn afterwards, and all_cards_ms reports when the last of them was made.
#include <benchmark/benchmark.h>
#include <time.h>

#include <optional>

#include "app/features/saved/presentation/pages/saved_page.h"
#include "bench/feed_page_bench_support.h"

namespace {

using namespace feed_bench;
constexpr int kDigestItems = 100;

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::vector<vantrel::FeedItemPtr> digestItems(engine::WallTime now) {
  std::vector<vantrel::FeedItemPtr> items;
  for (int i = 0; i < kDigestItems; ++i) {
    const auto savedAt = now - std::chrono::seconds(kDigestItems - i);
    if (i % 4 == 3) {
      vantrel::DailySegment s;
      s.id = "seg-" + std::to_string(i);
      s.category = i % 8 == 3 ? "horoscope" : "events";
      s.subcategory = "leo";
      s.title = "Daily note number " + std::to_string(i);
      s.summaryShort = "A short note for the day.";
      s.savedAt = savedAt;
      items.push_back(vantrel::FeedItem::fromSegment(s));
      continue;
    }
    vantrel::Article a;
    a.id = "art-" + std::to_string(i);
    a.title = "Saved story " + std::to_string(i) + " about night trains returning across Europe";
    a.summary = "Operators add sleeper routes between capitals as demand for slow travel grows.";
    a.sourceName = "Daily Planet";
    a.publishedAt = now - std::chrono::hours(3);
    auto item = std::make_shared<vantrel::FeedItem>(*vantrel::FeedItem::fromArticle(a, "en"));
    item->savedAt = savedAt;
    items.push_back(item);
  }
  return items;
}

void BM_DigestLoadedToPaint(benchmark::State& state) {
  const engine::WallTime now = engine::Loop::current().now();
  DesktopWindow desktop;
  bool loadedSet = false, drawn = false;
  std::optional<std::chrono::steady_clock::time_point> loadedAt, paintedAt;
  desktop.window.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        if (loadedSet) drawn = true;
        return false;
      },
      false);
  pumpUntil([&] { return desktop.window.get_mapped(); });
  auto clock = desktop.window.get_frame_clock();
  double paintedCpu = 0;
  struct Marks {
    bool* drawn;
    std::optional<std::chrono::steady_clock::time_point>* paintedAt;
    double* cpu;
  } marks{&drawn, &paintedAt, &paintedCpu};
  const gulong afterPaint =
      g_signal_connect(clock->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* m = static_cast<Marks*>(data);
                         if (*m->drawn && !*m->paintedAt) {
                           *m->paintedAt = std::chrono::steady_clock::now();
                           *m->cpu = threadCpuSeconds();
                         }
                       }),
                       &marks);

  const auto items = digestItems(now);
  vantrel::AppOverlay overlay;
  size_t cards = 0;
  double allSeconds = 0, cpuSeconds = 0;
  for (auto _ : state) {
    vantrel::SavedState saved = vantrel::SavedLoading{};
    engine::Stream<int> changed;
    vantrel::IdSet listened;
    vantrel::SavedPagePorts ports{
        .texts = []() -> const vantrel::AppLocalizations& {
          return vantrel::lookupAppLocalizations("en");
        },
        .listenLanguage = {},
        .signedIn = [] { return true; },
        .listenAuth = {},
        .saved = [&saved]() -> const vantrel::SavedState& { return saved; },
        .listenSaved = [&changed](auto fn) { return changed.listen([fn](const int&) { fn(); }); },
        .sendSaved = [](vantrel::SavedEvent) {},
        .playback = [] { return vantrel::PlaybackState{}; },
        .listenPlayback = {},
        .sendPlayback = [](vantrel::PlaybackEvent) {},
        .listened = [&listened]() -> const vantrel::IdSet& { return listened; },
        .listenListened = {},
        .loadListened = {},
        .startRadio = {},
        .overlay = &overlay,
        .share = {},
        .selection = nullptr,
        .openReader = {},
        .openLogin = {},
        .mixSelector = {},
    };
    auto page = std::make_unique<vantrel::SavedPage>(std::move(ports));
    desktop.left.pack_start(*page, true, true);
    page->show();
    pumpUntil([&] { return page->bodyName() == "loading" && page->get_mapped(); });
    pumpPending();

    vantrel::SavedLoaded loaded;
    loaded.savedItems = items;
    for (const auto& i : items) loaded.savedIds.insert(i->id);
    loaded.queueMixMode = vantrel::QueueMixMode::asAdded;
    loadedSet = false;
    drawn = false;
    paintedAt.reset();
    loadedAt = std::chrono::steady_clock::now();
    const double loadedCpu = threadCpuSeconds();
    saved = loaded;
    loadedSet = true;
    changed.add(1);
    if (!pumpUntil([&] { return paintedAt.has_value(); })) {
      state.SkipWithError("the digest was never painted");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*paintedAt - *loadedAt).count());
    cpuSeconds += paintedCpu - loadedCpu;
    // Not timed: the rest of the cards, made a batch per idle turn after that frame.
    if (!pumpUntil([&] { return page->allCardsBuilt(); })) {
      state.SkipWithError("the page never built all its cards");
      break;
    }
    allSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *loadedAt).count();
    cards = page->cardIds().size();
    if (cards != static_cast<size_t>(kDigestItems) || page->bodyName() != "loaded") {
      state.SkipWithError("the page did not show 100 cards");
      break;
    }
    desktop.left.remove(*page);
    page.reset();
    pumpPending();
  }
  state.counters["cards"] = static_cast<double>(cards);
  // UI-thread CPU time within the timed span (mean): the figure other load on the machine
  // disturbs least.
  state.counters["ui_cpu_ms"] =
      state.iterations() ? cpuSeconds * 1000 / static_cast<double>(state.iterations()) : 0;
  // From SavedLoaded until every card of the digest has been made (mean).
  state.counters["all_cards_ms"] =
      state.iterations() ? allSeconds * 1000 / static_cast<double>(state.iterations()) : 0;
  g_signal_handler_disconnect(clock->gobj(), afterPaint);
}

BENCHMARK(BM_DigestLoadedToPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (!initDisplay()) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
