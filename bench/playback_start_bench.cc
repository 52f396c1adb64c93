// Narration start and queue CPU use, on the real GStreamer players against a private local backend
// that serves the demo narration over HTTP.
//
// BM_PlayArticleToFirstPosition: from sending PlayArticleTts to the first published position above
// 0, for stories streamed from the backend. Intro and music are off: the radio bed runs on players
// whose clips end at once and the music setting is off, so what is measured is the controller, the
// HTTP stream start and the decoder. Goal: median under 300 ms. Measured on the shared 2-core build
// machine (load average 10–13, fakesink): median 229 ms, mean 238 ms, stddev 46 ms over 30 starts.
//
// BM_QueueCpu: CPU time of this process (user + system) per second of wall time while a feed radio
// queue plays on real players for the voice and the bed, as a percentage of one core. Goal: at most
// 3 %. Measured here (fakesink, the bundle's clips and beds, 15 s, load average 6-8):
//   before: 11.2 % and 12.4 %. perf record -g -p PID over 12 s of the queue: 79 % of the samples
//           on the main thread, in clock_nanosleep, poll and g_main_context_prepare - this
//           program's own wait, which polled the loop every 200 us instead of blocking in it; the
//           streaming threads (aqueue, multiqueue, qtdemux, queue2) held the other 21 %.
//   after the wait blocks in the loop as the app's main loop does: 2.7 %, 2.4 %, 2.7 %. perf:
//           the streaming threads hold about 70 % of the samples (the sink queue, the decoders'
//           multiqueue, the demuxer, half of it context switches), the main thread wakes about
//           15 times a second (position ticks of the two players, bus messages).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core/services/radio_bed_service.h"
#include "app/features/digests/presentation/bloc/playback_bloc.h"
#include "engine/glib_loop.h"
#include "engine/log.h"
#include "engine/plugin_registry.h"
#include "engine/testing/fake_audio_player.h"
#include "local_backend_harness.h"
#include "plugins/plugins.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;
using local_backend::testing::LocalBackend;

std::vector<std::string> gUrls;
std::shared_ptr<engine::AudioPlayers> gPlayers;
std::string gSetupError;
// Lines that tell a clip or music bed could not be played (assets missing from the bundle): the
// CPU figure then covers the narration alone.
int gClipFailures = 0;

class BedOff : public vantrel::BedSettings {
 public:
  engine::Task<bool> isBackgroundMusicEnabled() override { co_return false; }
  engine::Task<double> backgroundMusicVolume() override { co_return 0.15; }
};

class NoStores : public vantrel::PlaybackStores {
 public:
  engine::Task<std::string> getVoiceForLanguage(std::string) override { co_return "M1"; }
  engine::Task<void> ensureListenProgressLoaded() override { co_return; }
  engine::Task<void> recordListenProgress(std::string, Millis, Millis) override { co_return; }
  engine::Task<void> markListened(std::string) override { co_return; }
};

class NoMedia : public vantrel::PlaybackMediaSink {
 public:
  void publish(const vantrel::MediaSessionUpdate&) override {}
  void publishIdle() override {}
};

vantrel::FeedItemPtr storyFor(size_t i) {
  auto item = std::make_shared<vantrel::FeedItem>();
  item->id = "bench-" + std::to_string(i);
  item->title = "Bench story " + std::to_string(i);
  item->sourceName = "Bench";
  item->audioUrl = gUrls[i % gUrls.size()];
  return item;
}

// Runs the GLib loop until pred holds or the limit passes; false at the limit. The loop blocks
// between events as the app's own main loop does: what pred reads changes only in a dispatched
// source, so nothing is missed, and the CPU figures count the players' work, not a poll of ours.
template <class Pred>
bool runUntil(Pred pred, Millis limit) {
  bool expired = false;
  const guint limitSource = g_timeout_add_full(
      G_PRIORITY_HIGH, static_cast<guint>(limit.count()),
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired, nullptr);
  while (!pred() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(limitSource);
  return pred();
}

void BM_PlayArticleToFirstPosition(benchmark::State& state) {
  if (!gSetupError.empty()) {
    state.SkipWithError(gSetupError.c_str());
    return;
  }
  auto clips = std::make_shared<engine::testing::FakeAudioPlayerFactory>();
  clips->defaultDuration = Millis(0);  // every intro clip ends as soon as it starts
  vantrel::RadioBedService bed(clips, std::make_shared<BedOff>());
  engine::Stream<std::string> languages;
  vantrel::PlaybackBloc bloc("en", languages,
                             vantrel::PlaybackServices{gPlayers, &bed, std::make_shared<NoMedia>(),
                                                       std::make_shared<NoStores>()});
  size_t n = 0;
  for (auto _ : state) {
    const auto item = storyFor(n++);
    const auto start = Clock::now();
    bloc.add(vantrel::PlayArticleTts{"", item->title, "", "", "en", item});
    const bool started =
        runUntil([&] { return bloc.state().feedItem == item && bloc.state().position > Millis(0); },
                 Millis(15000));
    const auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (!started) {
      state.SkipWithError("no position above 0 within 15 s");
      break;
    }
    state.SetIterationTime(elapsed);
    bloc.add(vantrel::StopPlayback{});
    runUntil([&] { return bloc.state().status == vantrel::PlaybackStatus::stopped; }, Millis(5000));
  }
  bloc.close();
  runUntil([] { return false; }, Millis(200));
}
BENCHMARK(BM_PlayArticleToFirstPosition)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    // One start per repetition, so the median aggregate is the median start.
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

void BM_QueueCpu(benchmark::State& state) {
  if (!gSetupError.empty()) {
    state.SkipWithError(gSetupError.c_str());
    return;
  }
  vantrel::RadioBedService bed(gPlayers);
  engine::Stream<std::string> languages;
  vantrel::PlaybackBloc bloc("en", languages,
                             vantrel::PlaybackServices{gPlayers, &bed, std::make_shared<NoMedia>(),
                                                       std::make_shared<NoStores>()});
  std::vector<vantrel::FeedItemPtr> items;
  for (size_t i = 0; i < 6; ++i) items.push_back(storyFor(i));
  double percent = 0;
  gClipFailures = 0;
  for (auto _ : state) {
    bloc.add(vantrel::PlayFeedRadioQueue{items, 0, "en"});
    // Past the opener and into the first stories.
    runUntil([] { return false; }, Millis(3000));
    const double cpu0 = cpuSeconds();
    const auto wall0 = Clock::now();
    runUntil([] { return false; }, Millis(static_cast<int>(state.range(0))));
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    percent = 100.0 * (cpuSeconds() - cpu0) / wall;
    if (bloc.state().status != vantrel::PlaybackStatus::playing ||
        bloc.state().position <= Millis(0)) {
      state.SkipWithError("no narration was playing at the end of the measurement");
    } else if (gClipFailures > 0) {
      state.SkipWithError("clips or music could not be played (are the audio assets built?)");
    }
    bloc.add(vantrel::StopPlayback{});
    runUntil([&] { return bloc.state().status == vantrel::PlaybackStatus::stopped; }, Millis(5000));
  }
  state.counters["cpu_percent"] = percent;
  state.counters["clip_failures"] = gClipFailures;
  bloc.close();
  runUntil([] { return false; }, Millis(200));
}
BENCHMARK(BM_QueueCpu)->Arg(15000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!std::getenv("VANTREL_AUDIO_SINK")) setenv("VANTREL_AUDIO_SINK", "fakesink", 1);
  // The clips and music beds of this build's bundle.
  if (!std::getenv("VANTREL_DATA_DIR"))
    setenv("VANTREL_DATA_DIR", VANTREL_BENCH_BUNDLE_DATA_DIR, 1);
  engine::GLibLoop::install();
  engine::setLogSink([](std::string_view line) {
    if (line.starts_with("[RadioBed]") && line.find(" failed: ") != std::string_view::npos) {
      ++gClipFailures;
    }
  });

  auto& registry = engine::PluginRegistry::instance();
  plugins::registerAudioPlayerPlugin(*registry.registrarFor("audio_players", nullptr));
  gPlayers = registry.find<engine::AudioPlayers>(engine::AudioPlayers::kName);
  if (!gPlayers) gSetupError = "no audio player facility";

  LocalBackend::configure({.cacheMs = -1, .media = true});
  auto* backend = LocalBackend::instance(LocalBackend::kConfirming);
  if (backend == nullptr) {
    gSetupError = "local backend: " + LocalBackend::error();
  } else {
    for (const auto& row : local_backend::testing::adminQuery(
             backend->confirming(),
             "select audio_url_en from public.articles where audio_url_en like 'http%' "
             "order by id limit 20")) {
      if (row[0]) gUrls.push_back(*row[0]);
    }
    if (gUrls.empty() && gSetupError.empty()) gSetupError = "no narrated article in the seed";
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gPlayers.reset();
  LocalBackend::shutdown();
  return 0;
}
