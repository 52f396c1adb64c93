#pragma once
// Sends each request to its service by URL prefix: /rest/v1, /auth/v1 and /storage/v1.

#include <libpq-fe.h>

#include <string>
#include <string_view>

#include "http_types.h"
#include "response_cache.h"
#include "rest_handler.h"
#include "schema.h"

namespace local_backend {

enum class Service { rest, auth, storage, none };

struct Route {
  Service service = Service::none;
  std::string path;  // below the service prefix, "/" when the prefix stands alone
};

Route routeFor(std::string_view fullPath);

class Router {
 public:
  Router(const GatewayConfig& cfg, ResponseCache& cache)
      : cfg_(cfg), cache_(cache), rest_(cfg_, schema_, cache_) {}

  // Which worker pool answers a request. Files and the health check never wait on the database;
  // auth requests spend bcrypt rounds and get workers of their own, so a burst of sign-ins cannot
  // hold up table reads, files or the health check.
  enum class Pool { files, rest, auth };
  static Pool poolFor(const Route& route) {
    if (route.service == Service::rest) return Pool::rest;
    if (route.service == Service::auth && route.path != "/health") return Pool::auth;
    return Pool::files;
  }

  // Runs on a worker thread. req.path is the full URL path; conn may be null or broken when the
  // database is down, which REST and auth answer with 503.
  HttpResponse handle(HttpRequest req, PGconn* conn);

 private:
  const GatewayConfig& cfg_;
  ResponseCache& cache_;
  SchemaCache schema_;
  rest::RestHandler rest_;
};

}  // namespace local_backend
