#pragma once
// /rest/v1: tables and remote procedures of the exposed schema, one transaction per request.

#include <libpq-fe.h>

#include <functional>

#include "http_types.h"
#include "response_cache.h"
#include "rest_query.h"
#include "rest_sql.h"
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
  // What every path needs once the caller, the query string and the schema are known.
  struct Call;
  // A table or view named in the path, and the snapshot it was found in.
  struct Target;

  HttpResponse handleProcedure(Call& call);
  HttpResponse handleRead(Call& call, Target& target, const ReadQuery& rq);
  HttpResponse handleWrite(Call& call, Target& target, const ReadQuery& rq);
  // A column the snapshot does not know may have been added by a migration since it was taken:
  // the builder runs again on a fresh snapshot (rate-limited like any miss) before the name is
  // called unknown.
  Built buildFresh(Call& call, Target& target,
                   const std::function<Built(const Schema&, const SchemaTable&)>& build);

  const GatewayConfig& cfg_;
  SchemaCache& schema_;
  ResponseCache& cache_;
};

}  // namespace local_backend::rest
