#include "router.h"

#include "api_error.h"
#include "storage.h"

#if VANTREL_GATEWAY_HAS_AUTH
#include "auth/auth_service.h"
#endif

namespace local_backend {
namespace {

bool underPrefix(std::string_view path, std::string_view prefix, std::string& rest) {
  if (!path.starts_with(prefix)) return false;
  const std::string_view tail = path.substr(prefix.size());
  if (!tail.empty() && tail.front() != '/') return false;  // "/rest/v10" is not "/rest/v1"
  rest = tail.empty() ? "/" : std::string(tail);
  return true;
}

}  // namespace

Route routeFor(std::string_view fullPath) {
  Route r;
  if (underPrefix(fullPath, "/rest/v1", r.path)) {
    r.service = Service::rest;
  } else if (underPrefix(fullPath, "/auth/v1", r.path)) {
    r.service = Service::auth;
  } else if (underPrefix(fullPath, "/storage/v1", r.path)) {
    r.service = Service::storage;
  }
  return r;
}

HttpResponse Router::handle(HttpRequest req, PGconn* conn) {
  const Route route = routeFor(req.path);
  req.path = route.path;
  switch (route.service) {
    case Service::rest:
      return rest_.handle(req, conn);
    case Service::storage:
      return storage::handle(req, cfg_);
    case Service::auth:
#if VANTREL_GATEWAY_HAS_AUTH
      // The health check answers without the database, so it stays prompt when that is down.
      if (route.path == "/health") return auth::handle(req, nullptr, cfg_);
      if (!conn || PQstatus(conn) != CONNECTION_OK) {
        return ApiError{503, "service_unavailable", "The database cannot be reached", std::nullopt,
                        std::nullopt}
            .toResponse();
      }
      {
        // Auth requests write (sessions, users, profiles made at sign-up): cached reads made
        // before this point must not be served after it.
        HttpResponse res = auth::handle(req, conn, cfg_);
        cache_.invalidate();
        return res;
      }
#else
      return ApiError{503, "service_unavailable", "The auth service is not built into this gateway",
                      std::nullopt, std::nullopt}
          .toResponse();
#endif
    case Service::none:
      break;
  }
  return ApiError{404, "not_found", "No service answers this path", std::nullopt, std::nullopt}
      .toResponse();
}

}  // namespace local_backend
