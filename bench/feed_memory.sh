#!/bin/sh
# Peak memory after scrolling the whole 100-card feed, beside a bare gtkmm window measured the same
# way. Usage: bench/feed_memory.sh [build dir] (default: build). Needs xvfb-run.
set -e
bin="${1:-build}/bin"
for program in bench_bare_window_memory bench_feed_scroll_memory; do
  echo "== $program"
  xvfb-run -a -s "-screen 0 1400x900x24" "$bin/$program"
done
