#pragma once
// A query on the backend's REST interface, built by chaining and sent by execute(), single(),
// maybeSingle() or (for writes) executeVoid():
//
//   auto rows = co_await backend.from("articles")
//                   .select("id,title")
//                   .notIsNull("audio_url_en")
//                   .overlaps("categories", {"Society & Human Rights"})
//                   .order("created_at", false, true)
//                   .limit(100)
//                   .execute();
//
// Every value is quoted by the interface's own rules and then percent-encoded, so texts with
// "&", ",", quotes, braces or "+" reach the server unchanged. The builder copies what it needs when
// a sending call starts; it may be a temporary of the co_await expression.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/data/backend/postgrest_exception.h"
#include "engine/http_client.h"
#include "engine/task.h"

namespace vantrel {

// What every REST request needs: where to send it and which bearer to show.
struct RestContext {
  std::string restUrl;  // <project URL>/rest/v1
  std::string apiKey;
  std::shared_ptr<engine::HttpClient> http;
  // The signed-in user's access token, or nothing (the API key is the bearer then).
  std::function<std::optional<std::string>()> accessToken;
  // The token to send once a refresh in progress is done (or an expired session renewed); when
  // set, it replaces accessToken at sending time.
  std::function<engine::Task<std::optional<std::string>>()> accessTokenForRequest;
  // After a 401 for the given token: a renewed one to retry the request once with.
  std::function<engine::Task<std::optional<std::string>>(std::string)> accessTokenAfterRejection;
};

class PostgrestQuery {
 public:
  // Reads from table (GET); the other verbs below turn it into a write.
  PostgrestQuery(std::shared_ptr<const RestContext> context, std::string table);
  // Calls a remote procedure with named arguments (POST rpc/fn).
  static PostgrestQuery rpc(std::shared_ptr<const RestContext> context, std::string function,
                            nlohmann::json args);

  // Columns to return; blanks outside double quotes are dropped ("id, title" → "id,title").
  PostgrestQuery& select(std::string columns = "*");

  // Filters: col=<op>.<value>. Texts travel unquoted; booleans and numbers as JSON writes them.
  PostgrestQuery& eq(std::string column, const nlohmann::json& value);
  PostgrestQuery& neq(std::string column, const nlohmann::json& value);
  PostgrestQuery& gt(std::string column, const nlohmann::json& value);
  PostgrestQuery& gte(std::string column, const nlohmann::json& value);
  PostgrestQuery& lt(std::string column, const nlohmann::json& value);
  PostgrestQuery& lte(std::string column, const nlohmann::json& value);
  PostgrestQuery& isNull(std::string column);
  PostgrestQuery& notIsNull(std::string column);
  // col=in.(a,b); elements holding reserved characters are double-quoted.
  PostgrestQuery& inList(std::string column, const std::vector<nlohmann::json>& values);
  // col=ov.{a,b} for text[] columns (a Postgres array literal).
  PostgrestQuery& overlaps(std::string column, const std::vector<std::string>& values);
  // col=ilike.<pattern>; % and _ keep their SQL meaning ("*" also stands for %).
  PostgrestQuery& ilike(std::string column, std::string pattern);
  // Any operator, negated: col=not.<op>.<value> (value already in that operator's syntax).
  PostgrestQuery& notFilter(std::string column, std::string op, std::string rawValue);

  // Appends one column to the ordering (several calls make one "order" parameter).
  PostgrestQuery& order(std::string column, bool ascending = true, bool nullsLast = false);
  PostgrestQuery& limit(int count);
  PostgrestQuery& offset(int count);

  // Writes. insert/upsert take an object or an array of objects.
  PostgrestQuery& insert(nlohmann::json rows);
  // Merges with existing rows; the conflict target is the primary key unless onConflict names one.
  PostgrestQuery& upsert(nlohmann::json rows, std::string onConflict = "");
  PostgrestQuery& delete_();

  // Sends the request; the parsed JSON answer (null when the body is empty, as for writes that
  // return nothing). Errors: PostgrestException, engine::TimeoutError, engine::HttpTransportError.
  engine::Task<nlohmann::json> execute() const;
  // Exactly one row (the bare object); zero or several raise PostgrestNotSingleRowException.
  engine::Task<nlohmann::json> single() const;
  // At most one row: the first row, or nothing when none came back.
  engine::Task<std::optional<nlohmann::json>> maybeSingle() const;

  // The request execute() would send (for tests and logs).
  engine::HttpRequest buildRequest() const;

 private:
  enum class Kind { read, insert, upsert, remove, rpc };
  engine::HttpRequest buildRequest(bool singleObject, std::optional<int> limitOverride) const;
  PostgrestQuery& filter(std::string column, std::string op, std::string value);

  struct Filter {
    std::string column;
    std::string op;     // "eq", "not.is", …
    std::string value;  // in the operator's syntax, not yet percent-encoded
  };

  std::shared_ptr<const RestContext> context_;
  std::string path_;  // "articles" or "rpc/get_user_feed"
  Kind kind_ = Kind::read;
  std::optional<std::string> select_;
  std::vector<Filter> filters_;
  std::vector<std::string> order_;
  std::optional<int> limit_;
  std::optional<int> offset_;
  std::optional<nlohmann::json> body_;
  std::string onConflict_;
};

// Turns a non-2xx answer into the exception the REST interface meant; also for bodies that are not
// JSON (a proxy's HTML page, an empty 502).
PostgrestException postgrestErrorFrom(const engine::HttpResponse& response);

// Quoting rules, exposed for tests.
std::string postgrestListElement(const nlohmann::json& value);  // one element of in.(…)
std::string postgresArrayLiteral(const std::vector<std::string>& values);  // {a,"b c"}

}  // namespace vantrel
