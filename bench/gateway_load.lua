-- POSTs the feed procedure the way the app calls it: anonymous, English, no region, all
-- categories, 100 rows. The key comes from the environment (set by gateway_load.sh).
local key = os.getenv("VANTREL_BENCH_KEY")
wrk.method = "POST"
wrk.body = '{"p_user_id":null,"p_user_lang":"en","p_user_region":"","p_categories":[],"p_limit":100}'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["apikey"] = key
wrk.headers["Authorization"] = "Bearer " .. key

-- No response() hook: wrk would then hand every 260 KB body to Lua and measure itself. Answers
-- with a status of 400 or more are counted by wrk as errors.status.
done = function(summary, latency, requests)
  io.write(string.format("requests/sec: %.1f\n", summary.requests / (summary.duration / 1e6)))
  io.write(string.format("requests: %d  status >= 400: %d  socket errors: connect %d read %d write %d timeout %d\n",
    summary.requests, summary.errors.status, summary.errors.connect, summary.errors.read,
    summary.errors.write, summary.errors.timeout))
  io.write(string.format("latency ms: p50 %.1f  p99 %.1f  max %.1f\n",
    latency:percentile(50) / 1000, latency:percentile(99) / 1000, latency.max / 1000))
end
