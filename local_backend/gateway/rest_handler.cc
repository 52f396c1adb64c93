/*
 * Answers REST requests against the exposed schema. handle authorizes the caller, decodes the
 * query string and takes a schema snapshot, then sends the request to the procedure, read or write
 * path. Each path builds a Statement with the rest_sql builders and runs it through execute in its
 * own transaction under the caller's role and claims. Reads and read-only procedures go through
 * the shared ResponseCache: the generation is read before the statement runs and the answer is
 * stored only if nothing invalidated since. Writes and other procedures invalidate after running,
 * whether they succeeded or not.
 */
#include "rest_handler.h"

#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>

#include "api_error.h"
#include "body_json.h"
#include "db_call.h"
#include "http_text.h"
#include "query_string.h"
#include "request_auth.h"
#include "rest_query.h"
#include "rest_sql.h"

namespace local_backend::rest {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kObjectType = "application/vnd.pgrst.object+json; charset=utf-8";

// Owns one libpq result so every early return in execute frees it; copying is deleted so no result
// is cleared twice.
struct PgResult {
  PGresult* res = nullptr;
  explicit PgResult(PGresult* r) : res(r) {}
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  ~PgResult() { PQclear(res); }
};

ApiError queryError(const QueryError& e) {
  return {400, "PGRST100", e.message, e.details.empty() ? std::nullopt : std::optional(e.details),
          std::nullopt};
}

ApiError bodyError(std::string details) {
  return {400, "PGRST102", "Empty or invalid json", std::move(details), std::nullopt};
}

ApiError tooDeepError() {
  return bodyError("The request body nests deeper than " + std::to_string(kMaxJsonDepth) +
                   " levels");
}

// With no result or no SQLSTATE the failure is the connection's: 504 when the last call hit the
// statement timeout, otherwise 503 with libpq's message. With a SQLSTATE that code is kept and the
// status comes from statusForSqlState, which is told whether the caller is anonymous.
ApiError databaseError(const PGresult* res, PGconn* conn, bool anonymous) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  if (!state && db::lastCallTimedOut()) {
    return {504, db::kTimeoutState, "The database did not answer in time",
            "No answer within " + std::to_string(db::statementTimeout().count()) + " ms",
            std::nullopt};
  }
  if (!state) {
    // No SQLSTATE means the connection itself failed.
    return {503, "PGRST001", "Database client error. Retrying the connection.",
            std::string(PQerrorMessage(conn)), std::nullopt};
  }
  const auto field = [&](int code) -> std::optional<std::string> {
    const char* v = PQresultErrorField(res, code);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  ApiError e;
  e.code = state;
  e.status = statusForSqlState(e.code, anonymous);
  e.message = field(PG_DIAG_MESSAGE_PRIMARY).value_or("");
  e.details = field(PG_DIAG_MESSAGE_DETAIL);
  e.hint = field(PG_DIAG_MESSAGE_HINT);
  return e;
}

struct Outcome {
  bool ok = false;
  ApiError error;
  long long count = 0;
  std::optional<long long> total;  // Statement::withTotal
  std::optional<std::string> body;
};

// Runs the statement inside its own transaction as the request's role. requireSingle: anything
// other than exactly one row is answered 406 and the transaction is rolled back, so a write that
// asked for one object never half-succeeds.
Outcome execute(PGconn* conn, const RequestIdentity& who, const Statement& st, bool requireSingle) {
  // On failure the transaction is rolled back and the error returned; on success the count, body
  // and optional total are filled and the transaction committed.
  Outcome out;
  const bool anonymous = who.role == "anon";
  const auto fail = [&](const PGresult* res) {
    out.error = databaseError(res, conn, anonymous);
    // A ROLLBACK is sent only while the connection is up and a transaction is open, so a failed
    // BEGIN or a dropped connection sends none.
    if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) != PQTRANS_IDLE) {
      PgResult rollback(db::exec(conn, "ROLLBACK"));
    }
    return out;
  };

  // Read-only statements get a READ ONLY transaction, so the database itself refuses any write
  // they try.
  PgResult begin(db::exec(conn, st.readOnly ? "BEGIN READ ONLY" : "BEGIN"));
  if (PQresultStatus(begin.res) != PGRES_COMMAND_OK) return fail(begin.res);

  const char* setupParams[] = {who.role.c_str(), who.claimsJson.c_str()};
  // The third argument true makes both settings local to this transaction, so role and claims end
  // with COMMIT or ROLLBACK and do not carry over to the next request on this worker's connection.
  PgResult setup(db::exec(conn,
                          "select set_config('role', $1, true), "
                          "set_config('request.jwt.claims', $2, true)",
                          2, setupParams));
  if (PQresultStatus(setup.res) != PGRES_TUPLES_OK) return fail(setup.res);

  std::vector<const char*> values;
  values.reserve(st.params.size());
  // A parameter without a value is passed as a null pointer, which libpq sends as SQL NULL.
  for (const auto& p : st.params) values.push_back(p ? p->c_str() : nullptr);
  PgResult main(db::exec(conn, st.sql.c_str(), static_cast<int>(values.size()), values.data()));
  const ExecStatusType status = PQresultStatus(main.res);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) return fail(main.res);

  // A row-returning statement answers with one row: column 0 the row count, column 1 the JSON body
  // (NULL leaves body empty), column 2 the total when asked for. Other statements take their count
  // from the command tag, so "UPDATE 3" gives 3.
  if (st.returnsRows) {
    if (PQntuples(main.res) == 1) {
      out.count = std::atoll(PQgetvalue(main.res, 0, 0));
      if (!PQgetisnull(main.res, 0, 1)) out.body = PQgetvalue(main.res, 0, 1);
      if (st.withTotal && PQnfields(main.res) > 2)
        out.total = std::atoll(PQgetvalue(main.res, 0, 2));
    }
  } else {
    out.count = std::atoll(PQcmdTuples(main.res));
  }

  // Zero or several rows roll back and answer 406. For example, a PATCH matching 3 rows under a
  // single-object Accept changes none of them.
  if (requireSingle && out.count != 1) {
    PgResult rollback(db::exec(conn, "ROLLBACK"));
    out.error = {406, "PGRST116", "Cannot coerce the result to a single JSON object",
                 "The result contains " + std::to_string(out.count) + " rows", std::nullopt};
    return out;
  }

  PgResult commit(db::exec(conn, "COMMIT"));
  if (PQresultStatus(commit.res) != PGRES_COMMAND_OK) return fail(commit.res);
  out.ok = true;
  return out;
}

// json_agg of exactly one row is "[" + row + "]"; the object is what lies between.
std::string singleObject(const std::string& array) {
  // "[{\"id\":1}]" gives "{\"id\":1}"; text without a bracket pair in order comes back unchanged.
  const auto open = array.find('[');
  const auto close = array.rfind(']');
  if (open == std::string::npos || close == std::string::npos || close <= open) return array;
  return array.substr(open + 1, close - open - 1);
}

// "first-last/total" for the rows answered; "*" for a total nobody asked for, and "*/total" when
// no rows came back.
std::string contentRange(long long first, long long count, std::optional<long long> total) {
  const std::string of = total ? std::to_string(*total) : "*";
  if (count == 0) return "*/" + of;
  return std::to_string(first) + "-" + std::to_string(first + count - 1) + "/" + of;
}

HttpResponse jsonResponse(int status, std::string body, bool single) {
  HttpResponse res;
  res.status = status;
  res.headers["content-type"] = single ? kObjectType : kJsonType;
  res.body = std::move(body);
  return res;
}

// The rows of a write body: one object or an array of objects.
std::optional<nlohmann::json> bodyRows(const std::string& body, ApiError& error) {
  // A single object is wrapped in a one-element array, so the insert builder always receives an
  // array. An empty array passes through and is answered by handleWrite without touching the
  // database.
  BodyJson read = parseBodyJson(body);
  if (!read.value) {
    error = read.tooDeep ? tooDeepError() : bodyError("The request body is not valid JSON");
    return std::nullopt;
  }
  nlohmann::json parsed = std::move(*read.value);
  if (parsed.is_object()) {
    nlohmann::json rows = nlohmann::json::array();
    rows.push_back(std::move(parsed));
    return rows;
  }
  if (!parsed.is_array()) {
    error = bodyError("Expected a JSON object or an array of objects");
    return std::nullopt;
  }
  for (const auto& row : parsed) {
    if (!row.is_object()) {
      error = bodyError("Every element of the array must be a JSON object");
      return std::nullopt;
    }
  }
  return parsed;
}

}  // namespace

// The references point at the request, identity and decoded query, all of which live for the whole
// handle() call. The schema pointer may be swapped for a fresher snapshot along the way.
struct RestHandler::Call {
  const HttpRequest& req;
  PGconn* conn;
  const RequestIdentity& who;
  const std::multimap<std::string, std::string>& query;
  bool single;
  Preferences prefs;
  std::shared_ptr<const Schema> schema;
  QuoteFn quote;
};

struct RestHandler::Target {
  std::string name;
  const SchemaTable* table;
};

HttpResponse RestHandler::handle(const HttpRequest& req, PGconn* conn) {
  // Authorization comes before query parsing and the schema lookup, so an unauthorized caller gets
  // the same 401 whatever it asked for. Token expiry is checked against the current wall-clock
  // second.
  const AuthOutcome auth =
      authorizeRestRequest(req, cfg_, static_cast<long long>(std::time(nullptr)));
  if (!auth.identity) {
    HttpResponse res = auth.error.toResponse();
    res.headers["www-authenticate"] = "Bearer error=\"invalid_token\"";
    return res;
  }

  const auto query = parseQueryString(req.rawQuery);
  if (!query) {
    return queryError({"\"failed to parse query string\"", "A percent escape is malformed"})
        .toResponse();
  }

  // Checked before the schema lookup because schema_.get queries through this same connection.
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    return ApiError{503, "PGRST001", "Database client error. Retrying the connection.",
                    std::nullopt, std::nullopt}
        .toResponse();
  }
  std::shared_ptr<const Schema> schema;
  try {
    schema = schema_.get(conn);
  } catch (const std::exception& e) {
    return ApiError{503, "PGRST002", "Could not query the database for the schema cache.",
                    std::string(e.what()), std::nullopt}
        .toResponse();
  }
  Call call{req,
            conn,
            *auth.identity,
            *query,
            wantsSingleObject(headerValue(req, "accept")),
            parsePrefer(headerValue(req, "prefer")),
            std::move(schema),
            [conn](std::string_view name) {
              // Names are escaped with this connection's encoding rules and libpq's copy is freed.
              // A name libpq cannot escape throws instead of returning text.
              char* q = PQescapeIdentifier(conn, name.data(), name.size());
              if (!q) throw std::runtime_error(PQerrorMessage(conn));
              std::string out(q);
              PQfreemem(q);
              return out;
            }};

  if (req.path.starts_with("/rpc/")) return handleProcedure(call);

  // Tables and views.
  Target target{req.path.size() > 1 ? req.path.substr(1) : std::string(), nullptr};
  // "/articles" names "articles". "/" leaves the name empty, which skips the lookup and ends in
  // 404.
  if (!target.name.empty()) {
    target.table = call.schema->table(target.name);
    if (!target.table) {
      // A miss may mean the table was created after the snapshot, so the schema is reloaded once.
      // A failing reload is ignored and the lookup repeats on whatever snapshot call.schema then
      // holds.
      try {
        call.schema = schema_.reloadAfterMiss(conn);
      } catch (const std::exception&) {
      }
      target.table = call.schema->table(target.name);
    }
  }
  if (!target.table) {
    return ApiError{404, "PGRST205",
                    "Could not find the table '" + call.schema->name + "." + target.name +
                        "' in the schema cache",
                    std::nullopt, std::nullopt}
        .toResponse();
  }

  Parsed<ReadQuery> parsed = parseReadQuery(*query);
  if (!parsed.ok()) return queryError(parsed.error).toResponse();
  if (req.method == "GET" || req.method == "HEAD") return handleRead(call, target, *parsed.value);
  // Every other method reaches handleWrite, which answers 405 for the ones it does not know.
  return handleWrite(call, target, *parsed.value);
}

HttpResponse RestHandler::handleProcedure(Call& call) {
  const HttpRequest& req = call.req;
  // "/rpc/" is five characters, so "/rpc/get_user_feed" gives "get_user_feed".
  const std::string name = req.path.substr(5);
  nlohmann::json args = nlohmann::json::object();
  // Query parameters that are not arguments shape the result as they would a table read.
  std::multimap<std::string, std::string> shaping;
  if (req.method == "POST") {
    if (!req.body.empty()) {
      BodyJson read = parseBodyJson(req.body);
      if (read.tooDeep) return tooDeepError().toResponse();
      if (!read.value || !read.value->is_object()) {
        return bodyError("Expected a JSON object of named arguments").toResponse();
      }
      args = std::move(*read.value);
    }
    // POST arguments come only from the body; the whole query string then shapes the result.
    shaping = call.query;
  } else if (req.method == "GET" || req.method == "HEAD") {
    // A GET key becomes a text argument when some overload of the name declares it, or when no
    // function of that name is known at all. Reserved keys always shape the result. With an
    // overload declaring user_id, "?user_id=7&limit=20" gives the arguments {"user_id":"7"} and a
    // limit of 20.
    const auto [first, last] = call.schema->functions.equal_range(name);
    const auto isArgument = [&](const std::string& key) {
      for (auto it = first; it != last; ++it) {
        for (const auto& a : it->second.args) {
          if (a.name == key) return true;
        }
      }
      return false;
    };
    for (const auto& [k, v] : call.query) {
      const bool reserved = k == "select" || k == "order" || k == "limit" || k == "offset";
      if (!reserved && (isArgument(k) || first == last)) {
        args[k] = v;
      } else {
        shaping.emplace(k, v);
      }
    }
  } else {
    return ApiError{405, "PGRST101", "Only GET and POST are allowed for functions", std::nullopt,
                    std::nullopt}
        .toResponse();
  }
  Parsed<ReadQuery> shape = parseReadQuery(shaping);
  if (!shape.ok()) return queryError(shape.error).toResponse();
  const SchemaFunction* fn = findFunction(*call.schema, name, args);
  if (!fn) {
    try {
      call.schema = schema_.reloadAfterMiss(call.conn);
    } catch (const std::exception&) {
    }
    fn = findFunction(*call.schema, name, args);
  }
  if (!fn) {
    std::string keys;
    for (const auto& [k, v] : args.items()) keys += (keys.empty() ? "" : ", ") + k;
    return ApiError{404, "PGRST202",
                    "Could not find the function " + call.schema->name + "." + name + "(" + keys +
                        ") in the schema cache",
                    std::nullopt, std::nullopt}
        .toResponse();
  }
  // A total is asked for only when the client sent a count preference and the function returns a
  // set.
  const bool withTotal = call.prefs.count.has_value() && fn->returnsSet;
  Built built = buildRpc(*call.schema, *fn, args, call.quote, *shape.value, withTotal);
  if (!built.ok()) return built.error.toResponse();
  // GET and HEAD always run read-only, whatever the builder chose; only read-only calls are looked
  // up and stored in the cache.
  if (req.method != "POST") built.statement->readOnly = true;
  const bool readOnly = built.statement->readOnly;
  const std::string key =
      readOnly ? cacheKey(req, call.who.role, call.who.claimsJson) : std::string();
  if (readOnly) {
    if (auto hit = cache_.find(key)) return *hit;
  }
  // Read before execute, so a write finishing while this call runs keeps its answer out of the
  // cache.
  const std::uint64_t generation = cache_.generation();
  const bool oneObject = call.single && fn->returnsSet;
  const Outcome out = execute(call.conn, call.who, *built.statement, oneObject);
  // Invalidated before out.ok is checked, so a failed call that may have written still drops
  // cached reads.
  if (!readOnly) cache_.invalidate();
  if (!out.ok) return out.error.toResponse();
  // A void procedure answers 204 with no body, even when its call produced a value.
  if (fn->returnsVoid) return HttpResponse{204, {}, {}};
  const std::string body = out.body.value_or("null");
  HttpResponse res = jsonResponse(200, oneObject ? singleObject(body) : body, call.single);
  if (fn->returnsSet) {
    res.headers["content-range"] =
        contentRange(shape.value->offset.value_or(0), out.count, out.total);
  }
  if (readOnly) cache_.store(key, generation, res);
  return res;
}

Built RestHandler::buildFresh(
    Call& call, Target& target,
    const std::function<Built(const Schema&, const SchemaTable&)>& build) {
  Built b = build(*call.schema, *target.table);
  // Only the unknown-column errors 42703 and PGRST204 lead to a retry. The builder runs again only
  // when the reload produced a different snapshot that still has the table; otherwise the first
  // error stands.
  if (b.ok() || (b.error.code != "42703" && b.error.code != "PGRST204")) return b;
  try {
    auto fresh = schema_.reloadAfterMiss(call.conn);
    if (const SchemaTable* t = fresh->table(target.name); t && fresh != call.schema) {
      call.schema = fresh;
      target.table = t;
      return build(*call.schema, *target.table);
    }
  } catch (const std::exception&) {
  }
  return b;
}

HttpResponse RestHandler::handleRead(Call& call, Target& target, const ReadQuery& rq) {
  Built built = buildFresh(call, target, [&](const Schema& sc, const SchemaTable& t) {
    return buildRead(sc, t, rq, call.quote, call.prefs.count.has_value());
  });
  if (!built.ok()) return built.error.toResponse();
  // Only successful answers are stored below, so errors are always recomputed.
  const std::string key = cacheKey(call.req, call.who.role, call.who.claimsJson);
  if (auto hit = cache_.find(key)) return *hit;
  const std::uint64_t generation = cache_.generation();
  const Outcome out = execute(call.conn, call.who, *built.statement, call.single);
  if (!out.ok) return out.error.toResponse();
  const std::string body = out.body.value_or("[]");
  HttpResponse res = jsonResponse(200, call.single ? singleObject(body) : body, call.single);
  res.headers["content-range"] = contentRange(rq.offset.value_or(0), out.count, out.total);
  cache_.store(key, generation, res);
  return res;
}

HttpResponse RestHandler::handleWrite(Call& call, Target& target, const ReadQuery& rq) {
  const HttpRequest& req = call.req;
  const Preferences& prefs = call.prefs;
  const bool representation = prefs.returning == ReturnPreference::representation;
  Built built;
  int okStatus = 200;
  if (req.method == "POST") {
    ApiError error;
    const auto rows = bodyRows(req.body, error);
    if (!rows) return error.toResponse();
    // An empty array inserts nothing: 201 with "[]" or with no body, and the cache stays valid.
    if (rows->empty()) {
      return representation ? jsonResponse(201, "[]", false) : HttpResponse{201, {}, {}};
    }
    built = buildFresh(call, target, [&](const Schema& sc, const SchemaTable& t) {
      return buildInsert(sc, t, rq, prefs, *rows, representation, call.quote);
    });
    okStatus = 201;
  } else if (req.method == "PATCH") {
    BodyJson read = parseBodyJson(req.body);
    if (read.tooDeep) return tooDeepError().toResponse();
    if (!read.value || !read.value->is_object()) {
      return bodyError("Expected a JSON object of new column values").toResponse();
    }
    const nlohmann::json patch = std::move(*read.value);
    built = buildFresh(call, target, [&](const Schema& sc, const SchemaTable& t) {
      return buildUpdate(sc, t, rq, patch, representation, call.quote);
    });
    // Without a representation there is no body, hence 204 instead of 200.
    okStatus = representation ? 200 : 204;
  } else if (req.method == "DELETE") {
    built = buildFresh(call, target, [&](const Schema& sc, const SchemaTable& t) {
      return buildDelete(sc, t, rq, representation, call.quote);
    });
    okStatus = representation ? 200 : 204;
  } else {
    return ApiError{405, "PGRST117", "Unsupported HTTP method: " + req.method, std::nullopt,
                    std::nullopt}
        .toResponse();
  }
  if (!built.ok()) return built.error.toResponse();
  // The one-row rule is enforced only when rows are returned; a single-object Accept without
  // return=representation writes any number of rows.
  const Outcome out = execute(call.conn, call.who, *built.statement, call.single && representation);
  // Every write invalidates, including failed ones, before the outcome is checked.
  cache_.invalidate();
  if (!out.ok) return out.error.toResponse();
  HttpResponse res = representation
                         ? jsonResponse(okStatus,
                                        call.single ? singleObject(out.body.value_or("[]"))
                                                    : out.body.value_or("[]"),
                                        call.single)
                         : HttpResponse{okStatus, {}, {}};
  // A write reports how many rows it touched when asked to count.
  if (prefs.count) res.headers["content-range"] = "*/" + std::to_string(out.count);
  // Without a representation, content-type and body stay empty.
  return res;
}

}  // namespace local_backend::rest
