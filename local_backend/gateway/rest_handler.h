#pragma once
// /rest/v1: tables and remote procedures of the exposed schema, one transaction per request.

#include <libpq-fe.h>

#include "http_types.h"
#include "response_cache.h"
#include "schema.h"

namespace local_backend::rest {

class RestHandler {
 public:
  RestHandler(const GatewayConfig& cfg, SchemaCache& schema, ResponseCache& cache)
      : cfg_(cfg), schema_(schema), cache_(cache) {}

  // req.path is below /rest/v1 ("/articles", "/rpc/get_user_feed"). Runs on a worker thread with
  // that worker's connection.
  HttpResponse handle(const HttpRequest& req, PGconn* conn);

 private:
  const GatewayConfig& cfg_;
  SchemaCache& schema_;
  ResponseCache& cache_;
};

}  // namespace local_backend::rest
