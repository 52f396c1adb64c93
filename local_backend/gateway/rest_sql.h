#pragma once
// Turns a parsed REST request into one SQL statement. Identifiers come only from the schema
// snapshot and are quoted; every value the client sent travels as a $n parameter.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api_error.h"
#include "rest_query.h"
#include "schema.h"

namespace local_backend::rest {

// Identifier quoting; production passes PQescapeIdentifier, tests a plain "…" with "" doubling.
using QuoteFn = std::function<std::string(std::string_view)>;

struct Statement {
  std::string sql;
  std::vector<std::optional<std::string>> params;  // nullopt is SQL NULL
  // true: one row (count bigint, body json text[, total bigint]). false: a plain command, counted
  // by its tag.
  bool returnsRows = true;
  bool withTotal = false;  // a third column: the rows the filters select, before limit and offset
  bool readOnly = false;
};

struct Built {
  std::optional<Statement> statement;
  ApiError error;
  bool ok() const { return statement.has_value(); }
};

// withTotal: also count every row the filters select (Prefer: count=…).
Built buildRead(const Schema& schema, const SchemaTable& table, const ReadQuery& query,
                const QuoteFn& quote, bool withTotal = false);

// rows: a JSON array of objects (a single object is wrapped by the caller).
Built buildInsert(const Schema& schema, const SchemaTable& table, const ReadQuery& query,
                  const Preferences& prefs, const nlohmann::json& rows, bool returnRows,
                  const QuoteFn& quote);

// patch: one JSON object of new column values for every row the filters select.
Built buildUpdate(const Schema& schema, const SchemaTable& table, const ReadQuery& query,
                  const nlohmann::json& patch, bool returnRows, const QuoteFn& quote);

Built buildDelete(const Schema& schema, const SchemaTable& table, const ReadQuery& query,
                  bool returnRows, const QuoteFn& quote);

// The overload whose argument names cover the given keys and whose required arguments are all
// present; nullptr when none fits.
const SchemaFunction* findFunction(const Schema& schema, const std::string& name,
                                   const nlohmann::json& args);

// args: a JSON object of named arguments. Calls the function with named notation. The select list,
// filters, order, limit and offset of `query` apply to the rows a set-returning function gives,
// as they would to a table; the function's columns are not in the schema snapshot, so an unknown
// name is left for the database to report.
Built buildRpc(const Schema& schema, const SchemaFunction& fn, const nlohmann::json& args,
               const QuoteFn& quote, const ReadQuery& query = {}, bool withTotal = false);

}  // namespace local_backend::rest
