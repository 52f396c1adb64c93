#!/usr/bin/env bash
# Every performance figure of the client in one run, each beside its floor (a bare gtkmm window
# measured the same way) or its goal. Run it after a change:
#   bench/all.sh [build dir (default build)]
# It builds the benchmarks, then runs them one after another under Xvfb and a private session bus,
# with the audio going to fakesink. Figures of one run on a loaded machine move by a few percent:
# compare runs made on the same machine. A new figure is one more step at the end.
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD=$(realpath -m "${1:-build}")
if [ -z "${VANTREL_ALL_BENCH_BUS:-}" ]; then
  export VANTREL_ALL_BENCH_BUS=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" "$BUILD"
fi
bin="$BUILD/bin"
cmake --build "$BUILD" -j2 --target bench_startup bench_feed_page_paint bench_reader_paint \
  bench_playback_start bench_feed_scroll_memory bench_bare_window_memory bench_minimal_window \
  vantrel vantrel_assets vantrel_local_gateway
export NO_AT_BRIDGE=1 GTK_A11Y=none VANTREL_AUDIO_SINK=fakesink

step() { printf '\n== %s\n' "$*"; }
# figures BENCHMARK [ARGS...]: one line per benchmark: its time and its counters.
figures() {
  "$@" --benchmark_format=json 2>/dev/null | jq -r '
    def r: if type == "number" then (. * 100 | round / 100) else . end;
    ["name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
     "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index",
     "aggregate_name", "aggregate_unit", "error_occurred", "error_message", "label"] as $known
    | .benchmarks[]
    | if .error_occurred then "\(.name): ERROR \(.error_message)"
      elif .aggregate_unit == "percentage" then "\(.name): \(.real_time * 100 | r) %"
      else "\(.name): \(.real_time | r) \(.time_unit)"
        + ([to_entries[] | select(.key as $k | $known | index($k) | not)
            | " \(.key)=\(.value | r)"] | join(""))
      end'
}

step "Start-up: exec to the first painted frame; floor: a bare gtkmm window (goal: within 1.3x)"
figures "$bin/bench_startup" | tee "$BUILD/bench-startup.txt"
awk '/^BM_MinimalGtkmmWindow\// { floor = $2 } /^BM_MinimalGtkmmWindowNoGL\// { nogl = $2 }
  /^BM_VantrelLauncher/ { app = $2 }
  END {
    if (floor > 0) printf "ratio: %.2f x the bare window\n", app / floor
    if (nogl > 0) printf "ratio: %.2f x the bare window without OpenGL, as the launcher starts\n", app / nogl
  }' "$BUILD/bench-startup.txt"

step "Start to feed painted: exec to the first frame with feed cards, against a private local backend; floor: a bare gtkmm window (goal: 0.45 s)"
bash "$REPO/bench/feed_startup.sh" "$BUILD" 10

step "Feed paint: FeedLoaded to the list painted (goals: median 100 ms, 100th card 250 ms, longest frame 16 ms)"
figures "$bin/bench_feed_page_paint"

step "Reader paint: selection to the reader painted (goals: 50 ms cached, 150 ms cold)"
figures "$bin/bench_reader_paint"

step "Narration start and queue CPU, against a private local backend (goals: 300 ms median start, 3 % of one core)"
figures "$bin/bench_playback_start"

step "Idle CPU: the client on the feed, nothing playing (goal: 0.3 % of one core over a minute)"
bash "$REPO/bench/idle_cpu.sh" "$BUILD" 60

step "Memory: peak after scrolling the 100-card feed; floor: a bare gtkmm window (goal: 180 MiB)"
bash "$REPO/bench/feed_memory.sh" "$BUILD"
