// Whole-process start-up: time from exec to the first painted frame, and peak memory, of the real
// launcher beside a bare gtkmm window. Run under a display (scripts/bench or xvfb-run).
//
// The launcher turns GDK's OpenGL off (GDK_GL=disable), which spares it loading the GL driver at
// start; BM_MinimalGtkmmWindowNoGL is the bare window started the same way, the floor to compare
// with, beside the bare window as GTK starts it by default.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string g_launcher;
std::string g_minimal;

struct Run {
  double seconds;
  long peakKb;
};

Run runOnce(const std::string& program, bool withoutGl) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (withoutGl) setenv("GDK_GL", "disable", 1);
    setenv("VANTREL_EXIT_AFTER_FIRST_FRAME", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    if (!freopen("/dev/null", "w", stdout)) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(program + " did not exit cleanly");
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

void measure(benchmark::State& state, const std::string& program, bool withoutGl = false) {
  long peak = 0;
  for (auto _ : state) {
    Run r = runOnce(program, withoutGl);
    state.SetIterationTime(r.seconds);
    peak = std::max(peak, r.peakKb);
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
}

void BM_MinimalGtkmmWindow(benchmark::State& state) {
  measure(state, g_minimal);
}
void BM_MinimalGtkmmWindowNoGL(benchmark::State& state) {
  measure(state, g_minimal, true);
}
void BM_VantrelLauncher(benchmark::State& state) {
  measure(state, g_launcher);
}

}  // namespace

BENCHMARK(BM_MinimalGtkmmWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_MinimalGtkmmWindowNoGL)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK(BM_VantrelLauncher)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

int main(int argc, char** argv) {
  g_launcher = VANTREL_LAUNCHER_PATH;
  g_minimal = VANTREL_MINIMAL_PATH;
  if (!std::getenv("DISPLAY")) {
    fprintf(stderr, "startup benchmark needs a display: run it under xvfb-run\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
