// Selecting an article to the reader painted: each iteration builds the desktop reader for a fresh
// selection in a 630 px column of a 1400 × 900 window (where the right column sits) and times from
// the selection until the frame clock's "after-paint" that follows a draw with the banner blurred
// and composed (the text is laid out in that same frame). Goals: median under 50 ms with the
// picture in the image cache, under 150 ms cold. Run under a display (xvfb-run -a).
//
// Cold: every iteration uses an empty image cache, so the 1600 × 900 picture is fetched (from a
// fake HTTP client), decoded 1400 px wide, then blurred and composed.
// Cached: each iteration's picture (a URL of its own) is already decoded in the memory cache; only
// the composition remains.
// Reselected: the same article again, its banner composed before: nothing is composed again.
//
// Measured on the shared 2-core machine under Xvfb (load average 4–7 from other builds), median:
//   before: cached 88–106 ms (UI thread 40 ms), cold 132–181 ms (UI thread 53 ms); the profile
//           had ~29 % of the UI thread in Pango/HarfBuzz shaping the body for widths the column
//           ignores (also asked by the scrolled view's width-for-height on every allocation).
//   after:  cached 48–59 ms (UI thread 13–16 ms), cold 127–148 ms (UI thread 23 ms), reselected
//           15–20 ms: the text answers widths without shaping, the composition for the last
//           banner's size starts while the page is built, the stand-in draws a picture sampled
//           down to the banner's size, and the last compositions are kept.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/features/feed/presentation/pages/feed_details_page.h"
#include "bench/feed_page_bench_support.h"

namespace {

using namespace feed_bench;

constexpr int kSourceWidth = 1600, kSourceHeight = 900;
// Every URL answers the same picture; each is decoded and cached on its own.
std::string pictureUrl(int i) {
  return "http://images.bench.invalid/pictures/banner.png?v=" + std::to_string(i);
}

std::unique_ptr<TempDir> g_temp;
std::shared_ptr<engine::testing::FakeHttpClient> g_http;

void writeBannerPicture(const std::filesystem::path& file) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, kSourceWidth, kSourceHeight);
  guint8* pixels = pixbuf->get_pixels();
  const int stride = pixbuf->get_rowstride();
  for (int y = 0; y < kSourceHeight; ++y) {
    guint8* row = pixels + y * stride;
    for (int x = 0; x < kSourceWidth; ++x) {
      row[x * 3 + 0] = static_cast<guint8>((x * 255) / kSourceWidth);
      row[x * 3 + 1] = static_cast<guint8>((y * 255) / kSourceHeight);
      row[x * 3 + 2] = static_cast<guint8>(((x ^ y) & 0x3F) * 3);
    }
  }
  pixbuf->save(file.string(), "png");
}

vantrel::FeedItemPtr article(int i, int picture) {
  vantrel::Article a;
  a.id = "reader-" + std::to_string(i);
  a.title =
      "Researchers unveil a new approach to grid-scale storage that could reshape how "
      "cities keep the lights on";
  a.summary =
      "A consortium of universities reported results that could cut the cost of storing "
      "renewable power for a whole night by more than a third.";
  std::string body;
  for (int p = 0; p < 12; ++p) {
    body +=
        "The pilot plants, due next year, pair salt caverns with heat pumps and a control "
        "system that bids into the day-ahead market; engineers expect the first results to "
        "show how far the approach scales beyond the laboratory. ";
  }
  a.fullArticle = body;
  a.categories = {"Science & Space", "Technology & AI", "Business & Economy"};
  a.sourceName = "Example Wire";
  a.sourceUrl = "https://wire.example/storage";
  a.imageUrl = pictureUrl(picture);
  a.audioUrlEn = "https://media.example/reader.m4a";
  return vantrel::FeedItem::fromArticle(a, "en");
}

vantrel::FeedDetailsPorts ports() {
  vantrel::FeedDetailsPorts p;
  p.feed.texts = []() -> const vantrel::AppLocalizations& {
    return vantrel::lookupAppLocalizations(std::string_view("en"));
  };
  p.feed.playback = [] { return vantrel::PlaybackState{}; };
  p.ensureReadLoaded = [] {};
  p.markRead = [](const std::string&) {};
  return p;
}

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Frame {
  std::optional<std::chrono::steady_clock::time_point> selectedAt, paintedAt;
  bool composedDrawn = false;
  // UI-thread CPU time at the selection and at the paint: what other load disturbs least.
  double selectedCpu = 0, paintedCpu = 0;
};

enum class Case { cold, cached, reselected };

void runIterations(benchmark::State& state, Case which) {
  const bool cached = which != Case::cold;
  Gtk::Window window;
  window.set_default_size(1400, 900);
  window.get_style_context()->add_class("vt-page");
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box left;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  left.set_size_request(770, -1);
  column.set_hexpand(true);
  row.pack_start(left, false, false);
  row.pack_start(column, true, true);
  window.add(row);
  window.show_all();
  pumpUntil([&] { return window.get_mapped(); });

  Frame frame;
  vantrel::FeedDetailsPage* current = nullptr;
  window.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        if (frame.selectedAt && current && current->banner() &&
            current->banner()->phase() == vantrel::CinematicBanner::Phase::composed) {
          frame.composedDrawn = true;
        }
        return false;
      },
      true);
  auto clock = window.get_frame_clock();
  const gulong afterPaint =
      g_signal_connect(clock->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* f = static_cast<Frame*>(data);
                         if (f->composedDrawn && !f->paintedAt) {
                           f->paintedAt = std::chrono::steady_clock::now();
                           f->paintedCpu = threadCpuMs();
                         }
                       }),
                       &frame);

  int iteration = 0;
  std::vector<double> times, uiCpu;
  vantrel::CinematicBanner::Recent::instance().clear();
  // Cached: a picture of its own per iteration, decoded beforehand; reselected: one picture.
  const int pictures = which == Case::cached ? static_cast<int>(state.max_iterations) + 1 : 1;
  if (cached) {
    vantrel::ImageCache::setInstanceForTesting(
        std::make_unique<vantrel::ImageCache>(g_http, g_temp->path() / "cache-warm"));
    int pending = pictures;
    for (int i = 0; i < pictures; ++i) {
      engine::spawn([](std::string url, int* left) -> engine::Task<void> {
        co_await vantrel::ImageCache::instance().load(url, vantrel::CinematicBanner::kDecodeWidth,
                                                      std::nullopt);
        --*left;
      }(pictureUrl(i), &pending));
    }
    if (!pumpUntil([&] { return pending == 0; }, std::chrono::milliseconds(60000))) {
      state.SkipWithError("the pictures did not decode");
      return;
    }
  }

  if (which == Case::reselected) {
    auto page = std::make_unique<vantrel::FeedDetailsPage>(article(0, 0), true, ports());
    column.pack_start(*page, true, true);
    page->show();
    if (!pumpUntil(
            [&] { return page->banner()->phase() == vantrel::CinematicBanner::Phase::composed; })) {
      state.SkipWithError("the first showing was never composed");
      return;
    }
    column.remove(*page);
    page.reset();
    pumpPending();
  }
  for (auto _ : state) {
    if (!cached) {
      // A cache of its own: nothing in memory, nothing on disk.
      vantrel::ImageCache::setInstanceForTesting(std::make_unique<vantrel::ImageCache>(
          g_http, g_temp->path() / ("cache-cold-" + std::to_string(iteration))));
    }
    ++iteration;
    frame = Frame{};
    frame.selectedAt = std::chrono::steady_clock::now();
    frame.selectedCpu = threadCpuMs();
    // Reselected: the same article every time, shown once before the first iteration too.
    const int shown = which == Case::reselected ? 0 : iteration;
    auto page = std::make_unique<vantrel::FeedDetailsPage>(
        article(shown, which == Case::cached ? iteration : 0), true, ports());
    current = page.get();
    column.pack_start(*page, true, true);
    page->show();
    if (!pumpUntil([&] { return frame.paintedAt.has_value(); }, std::chrono::milliseconds(30000))) {
      state.SkipWithError("the reader was never painted with its banner composed");
      break;
    }
    const double seconds =
        std::chrono::duration<double>(*frame.paintedAt - *frame.selectedAt).count();
    state.SetIterationTime(seconds);
    times.push_back(seconds * 1000);
    uiCpu.push_back(frame.paintedCpu - frame.selectedCpu);
    current = nullptr;
    column.remove(*page);
    page.reset();
    pumpPending();
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
    std::sort(uiCpu.begin(), uiCpu.end());
    state.counters["ui_cpu_median_ms"] = uiCpu[uiCpu.size() / 2];
  }
  g_signal_handler_disconnect(clock->gobj(), afterPaint);
  vantrel::ImageCache::setInstanceForTesting(nullptr);
  vantrel::CinematicBanner::Recent::instance().clear();
}

// The worker's share: the decoded picture's pixels composed for a 630 × 300 banner.
void BM_BannerCompose(benchmark::State& state) {
  auto pixbuf =
      Gdk::Pixbuf::create_from_file((g_temp->path() / "pictures" / "banner.png").string())
          ->scale_simple(vantrel::CinematicBanner::kDecodeWidth,
                         vantrel::CinematicBanner::kDecodeWidth * kSourceHeight / kSourceWidth,
                         Gdk::INTERP_BILINEAR);
  const auto pixels = vantrel::CinematicBanner::pixelsOf(pixbuf);
  for (auto _ : state) {
    auto out = vantrel::CinematicBanner::compose(pixels, 630, vantrel::CinematicBanner::kHeight);
    benchmark::DoNotOptimize(out.data.data());
  }
}

void BM_SelectToReaderPainted_Cached(benchmark::State& state) {
  runIterations(state, Case::cached);
}
void BM_SelectToReaderPainted_Cold(benchmark::State& state) {
  runIterations(state, Case::cold);
}
void BM_SelectToReaderPainted_Reselected(benchmark::State& state) {
  runIterations(state, Case::reselected);
}

BENCHMARK(BM_BannerCompose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectToReaderPainted_Cached)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK(BM_SelectToReaderPainted_Cold)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK(BM_SelectToReaderPainted_Reselected)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
  if (!initDisplay()) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  g_temp = std::make_unique<TempDir>();
  std::filesystem::create_directories(g_temp->path() / "pictures");
  writeBannerPicture(g_temp->path() / "pictures" / "banner.png");
  g_http = std::make_shared<engine::testing::FakeHttpClient>();
  g_http->otherwise([dir = g_temp->path() / "pictures"](const engine::HttpRequest&) {
    engine::HttpResponse response;
    response.status = 200;
    response.body = readFile(dir / "banner.png");
    return response;
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_http.reset();
  g_temp.reset();
  return 0;
}
