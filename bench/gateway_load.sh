#!/usr/bin/env bash
# Load check of the local gateway: the feed procedure over loopback, 8 connections for 10 s.
#
#   bench/gateway_load.sh [GATEWAY_BIN]
#
# Starts a private database with the demo content (local_backend/run --db-only in a temporary data
# directory) and the given gateway binary on a free 127.0.0.1 port, runs wrk twice (read cache on,
# as the gateway runs by default, and off, so every call reaches Postgres), prints requests/sec and
# errors, and stops everything it started.
set -euo pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
GATEWAY_BIN="${1:-$REPO/build/bin/vantrel_local_gateway}"
DURATION="${VANTREL_BENCH_SECONDS:-10}"
[ -x "$GATEWAY_BIN" ] || { echo "no gateway binary at $GATEWAY_BIN" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 2; }
{ [[ "$DURATION" =~ ^[0-9]+$ ]] && [ "$DURATION" -ge 1 ] && [ "$DURATION" -le 60 ]; } ||
  { echo "VANTREL_BENCH_SECONDS must be 1-60" >&2; exit 2; }

# shellcheck source=gateway_bench_env.sh
source "$REPO/bench/gateway_bench_env.sh"
start_database

export VANTREL_BENCH_KEY
VANTREL_BENCH_KEY="$(cat "$DATA/secrets/anon_key")"
for cache_ms in 1000 0; do
  start_gateway false --cache-ms "$cache_ms"
  url="http://127.0.0.1:$PORT/rest/v1/rpc/get_user_feed"
  bytes="$(curl -s -o /dev/null -w '%{size_download}' -H "apikey: $VANTREL_BENCH_KEY" \
    -H 'Content-Type: application/json' \
    -d '{"p_user_id":null,"p_user_lang":"en","p_user_region":"","p_categories":[],"p_limit":100}' "$url")"
  echo "== get_user_feed, cache ${cache_ms} ms, ${bytes} bytes per answer, 8 connections, ${DURATION} s"
  timeout $((DURATION + 30)) wrk -t2 -c8 -d"${DURATION}s" --timeout 5s \
    -s "$REPO/bench/gateway_load.lua" "$url" | sed -n '/^requests\/sec:/,$p'
  stop_gateway
done
