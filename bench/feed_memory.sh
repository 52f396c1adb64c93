#!/bin/sh
# Peak memory after scrolling the whole 100-card feed, beside a bare gtkmm window measured the same
# way: once as GTK starts it by default, and once with GDK_GL=disable as the launcher (and the feed
# benchmark) start it, so the floor without the GL driver is beside the app's figure too.
# Usage: bench/feed_memory.sh [build dir] (default: build). Needs xvfb-run.
set -e
bin="${1:-build}/bin"
echo "== bench_bare_window_memory"
xvfb-run -a -s "-screen 0 1400x900x24" "$bin/bench_bare_window_memory"
echo "== bench_bare_window_memory (GDK_GL=disable)"
GDK_GL=disable xvfb-run -a -s "-screen 0 1400x900x24" "$bin/bench_bare_window_memory"
echo "== bench_feed_scroll_memory"
xvfb-run -a -s "-screen 0 1400x900x24" "$bin/bench_feed_scroll_memory"
