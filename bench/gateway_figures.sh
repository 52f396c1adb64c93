#!/usr/bin/env bash
# Latency figures of the local gateway under bounded load on loopback:
#   - the feed procedure with the read cache off, and a table read, at 1, 8 and 64 connections
#     (p50/p99 from wrk);
#   - 200 connections opened at once (connect time, answers, time-outs);
#   - storage latency alone and while 8 password sign-ins run side by side.
#
#   bench/gateway_figures.sh [GATEWAY_BIN]
#
# Every wrk run lasts VANTREL_BENCH_SECONDS (default 5, at most 30) and every request has a 5 s
# time-out. Starts a private database with the demo content and the given gateway on a free
# 127.0.0.1 port, and stops both at the end.
set -euo pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
GATEWAY_BIN="${1:-$REPO/build/bin/vantrel_local_gateway}"
DURATION="${VANTREL_BENCH_SECONDS:-5}"
[ -x "$GATEWAY_BIN" ] || { echo "no gateway binary at $GATEWAY_BIN" >&2; exit 2; }
for tool in wrk jq curl python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 2; }
done
{ [[ "$DURATION" =~ ^[0-9]+$ ]] && [ "$DURATION" -ge 1 ] && [ "$DURATION" -le 30 ]; } ||
  { echo "VANTREL_BENCH_SECONDS must be 1-30" >&2; exit 2; }

# shellcheck source=gateway_bench_env.sh
source "$REPO/bench/gateway_bench_env.sh"
start_database

# A narration-sized file for the storage figures.
mkdir -p "$DATA/media/narration/bench"
head -c 262144 /dev/urandom >"$DATA/media/narration/bench/en.m4a"

start_gateway true --cache-ms 0
BASE="http://127.0.0.1:$PORT"
export VANTREL_BENCH_KEY
VANTREL_BENCH_KEY="$(cat "$DATA/secrets/anon_key")"

# wrk prints its own summary through the script's done() hook; keep only our lines.
load() {
  local connections="$1" script="$2" url="$3"
  timeout $((DURATION + 20)) wrk -t"$((connections < 2 ? 1 : 2))" -c"$connections" \
    -d"${DURATION}s" --timeout 5s -s "$script" "$url" | sed -n '/^requests\/sec:/,$p'
}

cat >"$WORK/get.lua" <<'EOF'
local key = os.getenv("VANTREL_BENCH_KEY")
wrk.headers["apikey"] = key
wrk.headers["Authorization"] = "Bearer " .. key
done = function(summary, latency, requests)
  io.write(string.format("requests/sec: %.1f\n", summary.requests / (summary.duration / 1e6)))
  io.write(string.format("requests: %d  status >= 400: %d  errors: connect %d read %d timeout %d\n",
    summary.requests, summary.errors.status, summary.errors.connect, summary.errors.read,
    summary.errors.timeout))
  io.write(string.format("latency ms: p50 %.1f  p99 %.1f  max %.1f\n",
    latency:percentile(50) / 1000, latency:percentile(99) / 1000, latency.max / 1000))
end
EOF

for c in 1 8 64; do
  echo "== feed procedure, cache off, $c connection(s), ${DURATION} s"
  load "$c" "$REPO/bench/gateway_load.lua" "$BASE/rest/v1/rpc/get_user_feed"
done
for c in 1 8 64; do
  echo "== table read (articles, 20 rows), cache off, $c connection(s), ${DURATION} s"
  load "$c" "$WORK/get.lua" \
    "$BASE/rest/v1/articles?select=id,title,created_at&order=created_at.desc&limit=20"
done

echo "== 200 connections opened at once, one GET of /auth/v1/health each (5 s time-out)"
python3 - "$PORT" <<'EOF'
import socket, sys, threading, time
port = int(sys.argv[1])
results = []
lock = threading.Lock()
start = threading.Event()
def one():
    start.wait()
    t0 = time.monotonic()
    s = socket.socket()
    s.settimeout(5)
    try:
        s.connect(("127.0.0.1", port))
        t1 = time.monotonic()
        s.sendall(b"GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        data = b""
        while not data.startswith(b"HTTP/1.1 200") or b"\r\n\r\n" not in data:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
        t2 = time.monotonic()
        ok = data.startswith(b"HTTP/1.1 200")
        with lock:
            results.append(("ok" if ok else "bad", t1 - t0, t2 - t0))
    except socket.timeout:
        with lock:
            results.append(("timeout", None, None))
    except OSError as e:
        with lock:
            results.append(("error", None, None))
    finally:
        s.close()
threads = [threading.Thread(target=one) for _ in range(200)]
for t in threads:
    t.start()
start.set()
for t in threads:
    t.join()
def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))] * 1000
connects = [r[1] for r in results if r[1] is not None]
answers = [r[2] for r in results if r[0] == "ok"]
print("answered 200: %d  time-outs: %d  errors: %d  other answers: %d" % (
    len(answers), sum(r[0] == "timeout" for r in results), sum(r[0] == "error" for r in results),
    sum(r[0] == "bad" for r in results)))
if connects:
    print("connect ms: p50 %.1f  p99 %.1f  max %.1f" % (pct(connects, 50), pct(connects, 99), max(connects) * 1000))
if answers:
    print("answer ms:  p50 %.1f  p99 %.1f  max %.1f" % (pct(answers, 50), pct(answers, 99), max(answers) * 1000))
EOF

STORAGE_URL="$BASE/storage/v1/object/public/narration/bench/en.m4a"
echo "== storage file (256 KiB), 1 connection, ${DURATION} s, nothing else running"
load 1 "$WORK/get.lua" "$STORAGE_URL"

EMAIL="bench-$$@example.test"
PASSWORD="bench password 42"
curl -s -o /dev/null -H "apikey: $VANTREL_BENCH_KEY" -H 'Content-Type: application/json' \
  -d "{\"email\":\"$EMAIL\",\"password\":\"$PASSWORD\"}" "$BASE/auth/v1/signup"
cat >"$WORK/signin.lua" <<EOF
local key = os.getenv("VANTREL_BENCH_KEY")
wrk.method = "POST"
wrk.body = '{"email":"$EMAIL","password":"$PASSWORD"}'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["apikey"] = key
done = function(summary, latency, requests)
  io.write(string.format("sign-ins: %d  status >= 400: %d  timeouts %d  p50 %.1f ms\n",
    summary.requests, summary.errors.status, summary.errors.timeout, latency:percentile(50) / 1000))
end
EOF
echo "== storage file, 1 connection, while 8 password sign-ins run at once"
timeout $((DURATION + 25)) wrk -t2 -c8 -d"$((DURATION + 2))s" --timeout 5s -s "$WORK/signin.lua" \
  "$BASE/auth/v1/token?grant_type=password" >"$WORK/signin.out" &
SIGNIN_PID=$!
BACKGROUND_PIDS+=("$SIGNIN_PID")
sleep 1
load 1 "$WORK/get.lua" "$STORAGE_URL"
wait "$SIGNIN_PID" || true
sed -n '/^sign-ins:/p' "$WORK/signin.out"
