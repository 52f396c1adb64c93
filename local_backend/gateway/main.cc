// vantrel_local_gateway --config FILE [--workers N] [--auth-workers N] [--cache-ms MS]
//                       [--statement-timeout-ms MS] [--read-timeout S]
// The local stand-in for the hosted REST, auth and storage services, on 127.0.0.1 only.

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "config.h"
#include "router.h"
#include "server.h"

int main(int argc, char** argv) {
  std::string configPath;
  local_backend::Server::Options options = local_backend::Server::defaultOptions();
  int workers = options.restWorkers;
  int authWorkers = options.authWorkers;
  long cacheMs = 1000;
  long statementTimeoutMs = options.statementTimeout.count();
  int readTimeout = static_cast<int>(options.readTimeoutSeconds);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
      configPath = argv[++i];
    } else if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc) {
      workers = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--cache-ms") == 0 && i + 1 < argc) {
      cacheMs = std::atol(argv[++i]);
    } else if (std::strcmp(argv[i], "--auth-workers") == 0 && i + 1 < argc) {
      authWorkers = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--statement-timeout-ms") == 0 && i + 1 < argc) {
      statementTimeoutMs = std::atol(argv[++i]);
    } else if (std::strcmp(argv[i], "--read-timeout") == 0 && i + 1 < argc) {
      readTimeout = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s --config FILE [options]\n", argv[0]);
      return 2;
    }
  }
  if (configPath.empty() || workers < 1 || workers > 64 || authWorkers < 1 || authWorkers > 32 ||
      cacheMs < 0 || cacheMs > 60000 || statementTimeoutMs < 100 || statementTimeoutMs > 600000 ||
      readTimeout < 1 || readTimeout > 300) {
    std::fprintf(stderr,
                 "usage: %s --config FILE [--workers N (1-64)] [--auth-workers N (1-32)] "
                 "[--cache-ms 0-60000] [--statement-timeout-ms 100-600000] "
                 "[--read-timeout SECONDS (1-300)]\n",
                 argv[0]);
    return 2;
  }

  // Answers of a few hundred kilobytes are allocated and freed hundreds of times a second; keep
  // them in the heap instead of a fresh mmap (and page faults) each time.
  mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);

  local_backend::GatewayConfig cfg;
  try {
    cfg = local_backend::loadConfig(configPath);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[Gateway] ❌ configuration: %s\n", e.what());
    return 1;
  }

  // Read-only REST answers are kept for --cache-ms (0 turns it off); see response_cache.h.
  local_backend::ResponseCache cache(std::chrono::milliseconds(cacheMs), 64 * 1024 * 1024);
  local_backend::Router router(cfg, cache);
  options.restWorkers = workers;
  options.authWorkers = authWorkers;
  options.statementTimeout = std::chrono::milliseconds(statementTimeoutMs);
  options.readTimeoutSeconds = static_cast<guint>(readTimeout);
  local_backend::Server server(cfg, router, options);
  if (!server.listen(cfg.port)) return 1;
  std::fprintf(stderr,
               "[Gateway] ✅ listening on http://127.0.0.1:%d with %d workers (REST), %d (auth), "
               "cache %ld ms, statement time-out %ld ms\n",
               server.boundPort(), workers, authWorkers, cacheMs, statementTimeoutMs);
  std::fflush(stderr);
  server.run();
  std::fprintf(stderr, "[Gateway] stopped\n");
  return 0;
}
