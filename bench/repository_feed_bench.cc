// getUserFeed against a private local backend: the get_user_feed call over HTTP for 100 rows, the
// JSON parse, reading every row into an Article and keeping those narrated in the language.
// Goal: median under 30 ms. The gateway's read cache is off, so every iteration reaches the
// database (a cached answer would measure the cache, not the feed).
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/data/backend/backend_client.h"
#include "app/data/backend/session_storage.h"
#include "app/data/repositories/app_repository.h"
#include "engine/glib_loop.h"
#include "engine/log.h"
#include "engine/task.h"
#include "local_backend_harness.h"

namespace {

using local_backend::testing::LocalBackend;

struct Feed {
  std::unique_ptr<vantrel::BackendClient> client;
  std::unique_ptr<vantrel::AppRepository> repo;
};

Feed* gFeed = nullptr;

engine::Task<void> measure(engine::Task<std::size_t> request, std::size_t* count, bool* failed,
                           bool* done) {
  try {
    *count = co_await std::move(request);
  } catch (...) {
    *failed = true;
  }
  *done = true;
}

// Runs the request once per iteration on the main loop; `count` ends with the last answer's size.
// False (with the benchmark skipped) when there is no backend or a request fails.
template <class Request>
bool timeEach(benchmark::State& state, Request request, std::size_t& count, const char* what) {
  if (gFeed == nullptr) {
    state.SkipWithError(("local backend: " + LocalBackend::error()).c_str());
    return false;
  }
  for (auto _ : state) {
    bool failed = false;
    bool done = false;
    engine::spawn(measure(request(), &count, &failed, &done));
    while (!done) g_main_context_iteration(nullptr, TRUE);
    if (failed) {
      state.SkipWithError(what);
      return false;
    }
  }
  return true;
}

engine::Task<std::size_t> userFeed() {
  co_return (co_await gFeed->repo->getUserFeed(std::nullopt, "en", std::string("Europe"))).size();
}

void BM_GetUserFeed(benchmark::State& state) {
  std::size_t count = 0;
  if (!timeEach(state, userFeed, count, "getUserFeed failed")) return;
  if (count != 100)
    state.SkipWithError(("expected 100 articles, got " + std::to_string(count)).c_str());
  state.counters["articles"] = static_cast<double>(count);
}

// The same procedure call through the backend client alone (HTTP, database, JSON parse), to tell
// the server's share from the repository's reading and filtering.
engine::Task<std::size_t> procedureCall() {
  const auto rows = co_await gFeed->client
                        ->rpc("get_user_feed", {{"p_user_id", nullptr},
                                                {"p_user_lang", "en"},
                                                {"p_user_region", "Europe"},
                                                {"p_categories", nlohmann::json::array()},
                                                {"p_limit", 100}})
                        .execute();
  co_return rows.size();
}

void BM_FeedProcedureCallOnly(benchmark::State& state) {
  std::size_t count = 0;
  if (!timeEach(state, procedureCall, count, "the procedure call failed")) return;
  state.counters["rows"] = static_cast<double>(count);
}
BENCHMARK(BM_FeedProcedureCallOnly)->Unit(benchmark::kMillisecond)->Repetitions(10)->UseRealTime();

// The procedure's query in the database alone (libpq over the unix socket, as the admin role), to
// tell the database's share from the gateway's.
void BM_FeedQueryInDatabase(benchmark::State& state) {
  auto* backend = LocalBackend::instance(LocalBackend::kConfirming);
  if (gFeed == nullptr || backend == nullptr) {
    state.SkipWithError(("local backend: " + LocalBackend::error()).c_str());
    return;
  }
  std::size_t count = 0;
  for (auto _ : state) {
    count = local_backend::testing::adminQuery(
                backend->confirming(),
                "select to_jsonb(f) from public.get_user_feed(null, 'en', 'Europe', '{}', 100) f")
                .size();
  }
  state.counters["rows"] = static_cast<double>(count);
}
BENCHMARK(BM_FeedQueryInDatabase)->Unit(benchmark::kMillisecond)->Repetitions(10)->UseRealTime();

BENCHMARK(BM_GetUserFeed)->Unit(benchmark::kMillisecond)->Repetitions(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  engine::GLibLoop::install();
  engine::setLogSink([](std::string_view) {});
  LocalBackend::configure({.cacheMs = 0});
  auto* backend = LocalBackend::instance(LocalBackend::kConfirming);
  if (backend != nullptr) {
    const auto& gw = backend->confirming();
    // The seed has 64 narrated articles; copies under new ids make the feed a full page of 100.
    local_backend::testing::adminQuery(
        gw,
        "insert into public.articles select (jsonb_populate_record(null::public.articles, "
        "to_jsonb(a) || jsonb_build_object('id', gen_random_uuid()))).* from public.articles a "
        "where a.audio_url_en is not null limit 60");
    vantrel::BackendClientOptions options;
    options.storage = std::make_shared<vantrel::MemorySessionStorage>();
    options.autoRefresh = false;
    gFeed = new Feed();
    gFeed->client = std::make_unique<vantrel::BackendClient>(gw.baseUrl, gw.anonKey, options);
    vantrel::AppRepositoryDependencies deps;
    deps.backend = []() -> vantrel::BackendClient& { return *gFeed->client; };
    gFeed->repo = std::make_unique<vantrel::AppRepository>(std::move(deps));
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gFeed != nullptr) {
    gFeed->repo.reset();
    gFeed->client.reset();
    delete gFeed;
  }
  LocalBackend::shutdown();
  return 0;
}
