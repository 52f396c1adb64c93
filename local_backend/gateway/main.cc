// vantrel_local_gateway --config FILE [--workers N]
// The local stand-in for the hosted REST, auth and storage services, on 127.0.0.1 only.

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
  int workers = 4;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
      configPath = argv[++i];
    } else if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc) {
      workers = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s --config FILE [--workers N]\n", argv[0]);
      return 2;
    }
  }
  if (configPath.empty() || workers < 1 || workers > 64) {
    std::fprintf(stderr, "usage: %s --config FILE [--workers N (1-64)]\n", argv[0]);
    return 2;
  }

  local_backend::GatewayConfig cfg;
  try {
    cfg = local_backend::loadConfig(configPath);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[Gateway] ❌ configuration: %s\n", e.what());
    return 1;
  }

  local_backend::Router router(cfg);
  local_backend::Server server(cfg, router, workers);
  if (!server.listen(cfg.port)) return 1;
  std::fprintf(stderr, "[Gateway] ✅ listening on http://127.0.0.1:%d with %d workers\n",
               server.boundPort(), workers);
  std::fflush(stderr);
  server.run();
  std::fprintf(stderr, "[Gateway] stopped\n");
  return 0;
}
