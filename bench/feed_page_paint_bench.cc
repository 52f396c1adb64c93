// From FeedLoaded with 100 items to the list painted: each iteration puts a fresh feed page
// (showing its loader) in the 1400 × 900 window, loads a feed of 100 articles, and times from the
// moment the controller publishes FeedLoaded until the frame clock's "after-paint" that follows a
// draw of the window with the list in it. Goal: median under 100 ms. Run under a display (xvfb-run
// -a). That frame holds the page's first cards (more than the window shows); the others are made
// after it, and all_cards_ms reports when the last of them (the 100th card) was made: goal 250 ms.
// longest_frame_ms is the most UI-thread CPU time spent between two paints from FeedLoaded until
// the frame that lays the last card out: goal 16 ms.
//
// Cold: the image cache is empty, so every card paints its shimmer and the pictures (served by a
// fake HTTP client from generated 720 × 405 PNGs) arrive after the timed frame.
// Warm: the pictures are already decoded in the image cache, so the timed frame draws them.
//
// Measured on the shared 2-core machine under Xvfb (load average 4–7 from other builds):
//   before: 100th card 1.36–1.91 s after FeedLoaded (UI thread 0.79–0.91 s), longest frame
//           168–192 ms of UI-thread CPU; the profile: 44 % of the UI thread in size requests and
//           25 % in allocation, 38 % of it all Pango/HarfBuzz shaping, most of that the card
//           titles and summaries laid out for widths the list ignores (their width for a height,
//           which the scrolled view asks on every allocation) and every card of the list drawn
//           on every frame.
//   after:  100th card 0.34–0.59 s (UI thread 0.27–0.35 s at load 4, 0.41–0.59 s at load 7),
//           longest frame 55–75 ms: what remains is per card (GTK making, realizing and mapping
//           some 26 widgets, ~1 ms each step) plus a fixed cost per frame while the list grows
//           (the scrolled view's content window grows and GTK redraws the cards in view).
//
// Measured again at load 1–4.7 (other builds running), per run the mean of 5 iterations:
//   before this change: all_cards_cpu_ms 271–497 (cold) / 274–428 (warm), all_cards_ms 323–927 /
//           322–817, longest frame 63–78 ms (cold) / 41–73 ms (warm); FeedLoaded → first paint
//           36–102 ms. The UI thread's profile while the list is made (perf record --call-graph
//           dwarf; GTK without debug symbols, so GTK's own functions are named by the exported
//           function they follow): making the cards 44 % (showing them — realize and map — 31 %,
//           of which half is CSS style matching for each new widget and a third the picture
//           overlay asking its children's sizes to place their windows; the constructors 11 %),
//           drawing 19 % (mostly the blurred box shadows of the cards and of the Digest button,
//           redrawn every frame), size allocation 13 %, size requests 10 %.
//   after (the list and its cards column no longer invalidate all they show when their height
//           changes, and cards are put in order only when cards of the previous list stayed):
//           all_cards_cpu_ms 253–394 (cold) / 229–308 (warm), all_cards_ms 295–677 / 267–480,
//           longest frame 50–80 ms / 49–68 ms. At load 1 the gain is about 15 % of the UI
//           thread's time; at load 4 and more it is smaller than the spread between runs.
//   Still every frame while the list grows redraws the cards in view: showing a card queues a
//   resize of the cards column, and GTK queues a redraw of the whole column with it (the clip
//   reaches the top of the list). Making cards a share per frame instead (8 ms of making after
//   each painted frame, the list holding the height of the cards still to come so its window
//   does not grow) brought the longest frame to 25–31 ms (warm) but, with that redraw paid on
//   three times as many frames, all_cards_cpu_ms to 360–530: not kept. Neither goal (100th card
//   ≤ 250 ms, no frame over 16 ms) is reached on this machine.
//
// Measured again at load 0.2–1.6 on a 2-core machine, per run the mean of 5 iterations, after the
// card's action buttons (each a box, an image and a label inside the button) and its source chip
// (a box, an image and two labels) became widgets that draw their own icon and text, 26 widgets
// a card down to 14:
//   before: all_cards_ms 316–320 (cold and warm), all_cards_cpu_ms 275–286, longest frame 51–58 ms.
//           Taking the three buttons out of the card altogether (an experiment) gave 193–270 ms:
//           they were the largest share of what a card costs to make.
//   after:  all_cards_ms 201–258 (cold 227–258, warm 201–219; one run at load 1.6 cold 367, warm
//           219), all_cards_cpu_ms 188–220; longest frame 53–57 ms (a batch of 12 cards and the
//           redraw of the cards in view). The warm 100th card meets 250 ms; the frames do not.
//
// Where a frame's time goes, on the same machine at load 0.4–1 (the UI thread's CPU between
// after-paints, one iteration): the first frame (the page's first four cards, the loader's
// crossfade) 21–34 ms warm / 28–62 cold; then frames that follow a batch of 12 cards 19–33 ms
// (making them, about 2 ms a card) alternate with frames that only lay out and redraw the cards
// in view, 2–3 ms warm / 5–7 cold. Every frame redraws the cards in view (a breakpoint on GDK's
// invalidation): showing an appended card queues a resize of its column, which in GTK 3 queues a
// redraw of the column's whole clip, and allocations in the frame invalidate regions of the view
// from its top as well. Putting the later cards in a second column below the first ones (so that
// its own redraws fall below the fold) still left the cards in view redrawn at every frame: not
// kept. The redraw stays, at those 2–7 ms a frame.
//   Making cards to a budget per painted frame (cards until 10 or 12 ms after each after-paint,
// then waiting for the next) gave frames of 20–25 ms and all_cards_ms 296–386 against 185–340
// for the batches in the same hour: a frame that appends cards costs its making plus about
// 8–11 ms of laying the new cards out and redrawing. With about 2 ms a card, the 96 cards after
// the first frame need some 200 ms of UI-thread work; at one frame per 16.7 ms and at most 16 ms
// of work in each, they cannot all be made within 250 ms on this machine. The list keeps the
// batches, which favour the 100th card.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "bench/feed_page_bench_support.h"

namespace {

using namespace feed_bench;

std::unique_ptr<TempDir> g_temp;
std::unique_ptr<PictureServer> g_pictures;

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Frame {
  bool drawnSinceLoaded = false;
  std::optional<std::chrono::steady_clock::time_point> loadedAt, builtAt, paintedAt;
  // CPU time of the UI thread at those two moments.
  double loadedCpu = 0, paintedCpu = 0;
  // The UI thread's CPU time at every after-paint since FeedLoaded: what each frame cost.
  std::vector<double> paintCpu;
};

// Runs the loop one dispatch at a time until pred() holds (checked after each), or `ms` pass.
template <class Pred>
bool iterateUntil(Pred pred, int ms = 10000) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (!pred() && g_get_monotonic_time() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
  }
  return pred();
}

void runIterations(benchmark::State& state, bool warm) {
  const engine::WallTime now = engine::Loop::current().now();
  std::filesystem::path cacheDir = g_temp->path() / (warm ? "cache-warm" : "cache-cold");
  vantrel::ImageCache::setInstanceForTesting(
      std::make_unique<vantrel::ImageCache>(g_pictures->http(), cacheDir));

  DesktopWindow desktop;
  Frame frame;
  desktop.window.signal_draw().connect(
      [&frame](const Cairo::RefPtr<Cairo::Context>&) {
        if (frame.loadedAt) frame.drawnSinceLoaded = true;
        return false;
      },
      false);
  pumpUntil([&] { return desktop.window.get_mapped(); });
  auto clock = desktop.window.get_frame_clock();
  const gulong afterPaint =
      g_signal_connect(clock->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* f = static_cast<Frame*>(data);
                         if (f->loadedAt) f->paintCpu.push_back(threadCpuSeconds());
                         if (f->drawnSinceLoaded && !f->paintedAt) {
                           f->paintedAt = std::chrono::steady_clock::now();
                           f->paintedCpu = threadCpuSeconds();
                         }
                       }),
                       &frame);

  if (warm) {
    // Decode every picture into the memory cache once, as after scrolling through the feed.
    int pending = kItems;
    for (int i = 0; i < kItems; ++i) {
      engine::spawn([](std::string url, int* left) -> engine::Task<void> {
        co_await vantrel::ImageCache::instance().load(url, vantrel::FeedCard::kDecodeWidth,
                                                      vantrel::FeedCard::kDecodeHeight);
        --*left;
      }(pictureUrl(i), &pending));
    }
    if (!pumpUntil([&] { return pending == 0; }, std::chrono::milliseconds(60000))) {
      state.SkipWithError("pictures did not decode");
      return;
    }
  }

  size_t cards = 0;
  double buildSeconds = 0, allSeconds = 0, cpuSeconds = 0, longestFrame = 0, allCpuSeconds = 0;
  for (auto _ : state) {
    FeedSetup feed(now);
    auto sub = feed.bloc->listen([&frame](const vantrel::FeedState& s) {
      if (std::holds_alternative<vantrel::FeedLoaded>(s) && !frame.loadedAt) {
        frame.loadedAt = std::chrono::steady_clock::now();
        frame.loadedCpu = threadCpuSeconds();
      }
    });
    auto page = makePage(*feed.bloc);
    // Subscribed after the page: runs once the page has built its cards for the state.
    auto builtSub = feed.bloc->listen([&frame](const vantrel::FeedState& s) {
      if (std::holds_alternative<vantrel::FeedLoaded>(s) && !frame.builtAt) {
        frame.builtAt = std::chrono::steady_clock::now();
      }
    });
    desktop.column.pack_start(*page, true, true);
    page->show();
    frame = Frame{};
    // Let the loader be on screen before the feed arrives, as in the app.
    pumpUntil([&] { return page->visibleName() == "initial" && page->get_mapped(); });
    pumpPending();

    frame = Frame{};
    feed.load();
    if (!pumpUntil([&] { return frame.paintedAt.has_value(); })) {
      state.SkipWithError("the loaded feed was never painted");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(*frame.paintedAt - *frame.loadedAt).count());
    // Not timed: the rest of the cards, made after that frame. The loop runs one dispatch at a
    // time so the moment the last card is made is seen as it happens.
    if (!iterateUntil([&] { return page->allCardsBuilt(); })) {
      state.SkipWithError("the page never built all its cards");
      break;
    }
    allSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *frame.loadedAt).count();
    // Then the frame that lays the last cards out; every frame from FeedLoaded to that one counts.
    const size_t framesBefore = frame.paintCpu.size();
    iterateUntil([&] { return frame.paintCpu.size() > framesBefore; }, 1000);
    if (!frame.paintCpu.empty()) allCpuSeconds += frame.paintCpu.back() - frame.loadedCpu;
    double previous = frame.loadedCpu;
    for (double at : frame.paintCpu) {
      longestFrame = std::max(longestFrame, at - previous);
      previous = at;
    }
    cpuSeconds += frame.paintedCpu - frame.loadedCpu;
    buildSeconds += std::chrono::duration<double>(*frame.builtAt - *frame.loadedAt).count();
    cards = page->cardIds().size();
    if (page->visibleName() != "loaded" || cards != static_cast<size_t>(kItems)) {
      state.SkipWithError("the page did not show 100 cards");
      break;
    }

    // Let this page's pictures come in (cold), then take it down.
    pumpFor(std::chrono::milliseconds(50));
    desktop.column.remove(*page);
    page.reset();
    sub.cancel();
    builtSub.cancel();
    pumpPending();
  }
  state.counters["cards"] = static_cast<double>(cards);
  // UI-thread CPU time within the timed span (mean): the figure other load on the machine
  // disturbs least.
  state.counters["ui_cpu_ms"] =
      state.iterations() ? cpuSeconds * 1000 / static_cast<double>(state.iterations()) : 0;
  // UI-thread CPU time from FeedLoaded until the frame that lays the last card out (mean).
  state.counters["all_cards_cpu_ms"] =
      state.iterations() ? allCpuSeconds * 1000 / static_cast<double>(state.iterations()) : 0;
  // The most UI-thread CPU time spent within one frame (from one paint to the next) while the list
  // was being made, over all iterations.
  state.counters["longest_frame_ms"] = longestFrame * 1000;
  // From FeedLoaded until every card of the list has been made (mean): the 100th card made.
  state.counters["all_cards_ms"] =
      state.iterations() ? allSeconds * 1000 / static_cast<double>(state.iterations()) : 0;
  // Of the timed span, the part spent building and updating the cards (before any layout).
  state.counters["build_ms"] =
      state.iterations() ? buildSeconds * 1000 / static_cast<double>(state.iterations()) : 0;
  g_signal_handler_disconnect(clock->gobj(), afterPaint);
  vantrel::ImageCache::setInstanceForTesting(nullptr);
}

void BM_FeedLoadedToPaint_ColdPictures(benchmark::State& state) {
  runIterations(state, false);
}
void BM_FeedLoadedToPaint_WarmPictures(benchmark::State& state) {
  runIterations(state, true);
}

BENCHMARK(BM_FeedLoadedToPaint_ColdPictures)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FeedLoadedToPaint_WarmPictures)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (!initDisplay()) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  g_temp = std::make_unique<TempDir>();
  g_pictures = std::make_unique<PictureServer>(g_temp->path() / "pictures");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_pictures.reset();
  g_temp.reset();
  return 0;
}
