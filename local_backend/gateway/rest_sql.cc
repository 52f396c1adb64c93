/*
 * Turns parsed REST requests into single parameterised SQL statements for reads, inserts, updates,
 * deletes and function calls. Each public builder creates a Params, which collects client values
 * in order and hands out $n placeholders. The render helpers append WHERE, ORDER BY and
 * select-list fragments, and stop at the first column the table lacks. readFrom and finishWrite
 * then wrap the result into one (count, json) row, or leave a write bare so that its command tag
 * gives the count. Placeholders are numbered by call order, so the fragments must be rendered in
 * the same order as they appear in the SQL text.
 */
#include "rest_sql.h"

#include <set>

namespace local_backend::rest {
namespace {

// Aliases of the derived tables; chosen so they cannot clash with the client's column names in
// practice (a client column of this name would only change what json_agg sees, never the SQL).
constexpr std::string_view kRows = "_vantrel_rows";
constexpr std::string_view kArgs = "_vantrel_args";

// Used for names in select, filters, order and ON CONFLICT that the table lacks, reported with
// Postgres's undefined-column code.
ApiError columnMissing(const SchemaTable& table, const std::string& column) {
  return {400, "42703", "column " + table.name + "." + column + " does not exist", std::nullopt,
          std::nullopt};
}

// Used for JSON body keys and "columns=" entries that the table lacks.
ApiError bodyColumnMissing(const SchemaTable& table, const std::string& column) {
  return {400, "PGRST204",
          "Could not find the '" + column + "' column of '" + table.name + "' in the schema cache",
          std::nullopt, std::nullopt};
}

// A Built with no statement, so ok() is false and `error` carries the reason.
Built failed(ApiError error) {
  Built b;
  b.error = std::move(error);
  return b;
}

// Placeholders are 1-based and follow the order of add(): the first call gives "$1" and the third
// gives "$3". The SQL text must therefore be assembled in the same order the values are added.
// take() is called once, after the last add.
class Params {
 public:
  std::string add(std::optional<std::string> value) {
    values_.push_back(std::move(value));
    return "$" + std::to_string(values_.size());
  }
  std::vector<std::optional<std::string>> take() { return std::move(values_); }

 private:
  std::vector<std::optional<std::string>> values_;
};

std::string qualified(const Schema& schema, const std::string& name, const QuoteFn& quote) {
  return quote(schema.name) + "." + quote(name);
}

// `table` null: the columns of a procedure's result, which only the database can check.
std::optional<ApiError> renderSelectList(const SchemaTable* table,
                                         const std::vector<SelectItem>& items, const QuoteFn& quote,
                                         std::string& out) {
  // No select list reads every column.
  if (items.empty()) {
    out = "*";
    return std::nullopt;
  }
  out.clear();
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    // A "*" item is neither checked against the table nor aliased.
    if (item.column == "*") {
      out += "*";
      continue;
    }
    // With a null table (procedure rows) names are passed through unchecked.
    if (table && !table->column(item.column)) return columnMissing(*table, item.column);
    out += quote(item.column);
    if (!item.alias.empty()) out += " AS " + quote(item.alias);
  }
  return std::nullopt;
}

std::optional<ApiError> renderWhere(const SchemaTable* table, const std::vector<Filter>& filters,
                                    const QuoteFn& quote, Params& params, std::string& out) {
  out.clear();
  // Filters are ANDed in their given order. Each value becomes the next placeholder, so two
  // filters use $1 and $2.
  for (const auto& f : filters) {
    if (table && !table->column(f.column)) return columnMissing(*table, f.column);
    const std::string col = quote(f.column);
    std::string expr;
    switch (f.op) {
      case FilterOp::eq:
        expr = col + " = " + params.add(f.value);
        break;
      case FilterOp::neq:
        expr = col + " <> " + params.add(f.value);
        break;
      case FilterOp::gt:
        expr = col + " > " + params.add(f.value);
        break;
      case FilterOp::gte:
        expr = col + " >= " + params.add(f.value);
        break;
      case FilterOp::lt:
        expr = col + " < " + params.add(f.value);
        break;
      case FilterOp::lte:
        expr = col + " <= " + params.add(f.value);
        break;
      case FilterOp::like:
        expr = col + " LIKE " + params.add(f.value);
        break;
      case FilterOp::ilike:
        expr = col + " ILIKE " + params.add(f.value);
        break;
      case FilterOp::cs:
        expr = col + " @> " + params.add(f.value);
        break;
      case FilterOp::cd:
        expr = col + " <@ " + params.add(f.value);
        break;
      case FilterOp::ov:
        expr = col + " && " + params.add(f.value);
        break;
      // IS forms compare against keywords and bind no parameter.
      case FilterOp::is:
        switch (f.isValue) {
          case IsValue::null:
            expr = col + " IS NULL";
            break;
          case IsValue::trueValue:
            expr = col + " IS TRUE";
            break;
          case IsValue::falseValue:
            expr = col + " IS FALSE";
            break;
          case IsValue::unknown:
            expr = col + " IS UNKNOWN";
            break;
        }
        break;
      case FilterOp::in:
        // An empty list matches nothing. The code writes a literal false because "IN ()" is not
        // valid SQL.
        if (f.list.empty()) {
          expr = "false";
        } else {
          expr = col + " IN (";
          for (std::size_t i = 0; i < f.list.size(); ++i) {
            if (i) expr += ", ";
            expr += params.add(f.list[i]);
          }
          expr += ")";
        }
        break;
    }
    // Negation wraps the whole expression, so not.in.(a,b) becomes NOT ("c" IN ($1, $2)).
    if (f.negated) expr = "NOT (" + expr + ")";
    out += out.empty() ? " WHERE " : " AND ";
    out += expr;
  }
  return std::nullopt;
}

std::optional<ApiError> renderOrder(const SchemaTable* table, const std::vector<OrderTerm>& order,
                                    const QuoteFn& quote, std::string& out) {
  out.clear();
  for (const auto& term : order) {
    if (table && !table->column(term.column)) return columnMissing(*table, term.column);
    out += out.empty() ? " ORDER BY " : ", ";
    out += quote(term.column) + (term.descending ? " DESC" : " ASC");
    if (term.nulls == NullsOrder::first) out += " NULLS FIRST";
    if (term.nulls == NullsOrder::last) out += " NULLS LAST";
  }
  return std::nullopt;
}

// Wraps a row source (a subquery or a data-modifying CTE) into the (count, json) answer row.
std::string aggregate(std::string_view source) {
  // json_agg over zero rows yields NULL, so coalesce keeps the body an empty JSON array. count(*)
  // gives the number of rows in that body.
  return "SELECT count(*), coalesce(json_agg(" + std::string(kRows) + "), '[]')::text FROM " +
         std::string(source);
}

// SELECT <columns> FROM <source> WHERE … ORDER BY … LIMIT … OFFSET …, answered as one row of
// (count, json[, total]); the total counts what the filters select, before limit and offset.
Built readFrom(const std::string& source, const SchemaTable* table, const ReadQuery& query,
               const QuoteFn& quote, Params& params, bool withTotal) {
  std::string columns, where, order;
  if (auto e = renderSelectList(table, query.select, quote, columns)) return failed(*e);
  if (auto e = renderWhere(table, query.filters, quote, params, where)) return failed(*e);
  if (auto e = renderOrder(table, query.order, quote, order)) return failed(*e);
  std::string inner = "SELECT " + columns + " FROM " + source + where + order;
  // Limit and offset are bound after the filter values. With two filters, the limit is $3 and the
  // offset is $4.
  if (query.limit) inner += " LIMIT " + params.add(std::to_string(*query.limit));
  if (query.offset) inner += " OFFSET " + params.add(std::to_string(*query.offset));
  Statement st;
  st.sql = aggregate("(" + inner + ") " + std::string(kRows));
  if (withTotal) {
    // The total repeats the same source and WHERE without order, limit or offset. Its placeholders
    // point at the same values, so nothing new is added, and the result gains a third column.
    st.sql = "SELECT " + std::string(kRows) + "_page.*, (SELECT count(*) FROM " + source + where +
             ") FROM (" + st.sql + ") " + std::string(kRows) + "_page";
    st.withTotal = true;
  }
  st.params = params.take();
  st.readOnly = true;
  return {st, {}};
}

// A write's statement: with returnRows, its RETURNING rows in the select list the query asked for,
// aggregated like a read; without, the bare statement, whose count is its command tag.
Built finishWrite(const SchemaTable& table, const ReadQuery& query, const std::string& sql,
                  bool returnRows, const QuoteFn& quote, Params& params) {
  Statement st;
  if (returnRows) {
    std::string returning;
    // An empty select list gives RETURNING *.
    if (auto e = renderSelectList(&table, query.select, quote, returning)) return failed(*e);
    // The data-modifying statement runs as a CTE whose returned rows are aggregated like a read.
    st.sql = "WITH " + std::string(kRows) + " AS (" + sql + " RETURNING " + returning + ") " +
             aggregate(kRows);
  } else {
    st.sql = sql;
    // The caller counts affected rows from the command tag instead of reading a result row.
    st.returnsRows = false;
  }
  st.params = params.take();
  return {st, {}};
}

}  // namespace

Built buildRead(const Schema& schema, const SchemaTable& table, const ReadQuery& query,
                const QuoteFn& quote, bool withTotal) {
  Params params;
  return readFrom(qualified(schema, table.name, quote), &table, query, quote, params, withTotal);
}

Built buildInsert(const Schema& schema, const SchemaTable& table, const ReadQuery& query,
                  const Preferences& prefs, const nlohmann::json& rows, bool returnRows,
                  const QuoteFn& quote) {
  // Columns: the "columns=" list when given, else every key that appears in any row. Keys absent
  // from a row insert NULL, as the service does for bulk inserts.
  std::vector<std::string> columns;
  // `seen` removes duplicates but keeps first-seen order. For rows [{"a":1},{"b":2,"a":3}], the
  // columns are a, b.
  std::set<std::string> seen;
  if (!query.columns.empty()) {
    for (const auto& c : query.columns) {
      // Listed columns are checked even when no row carries them.
      if (!table.column(c)) return failed(bodyColumnMissing(table, c));
      if (seen.insert(c).second) columns.push_back(c);
    }
  } else {
    for (const auto& row : rows) {
      for (const auto& [key, value] : row.items()) {
        // Every key of every row is checked, and one unknown key fails the whole insert.
        if (!table.column(key)) return failed(bodyColumnMissing(table, key));
        if (seen.insert(key).second) columns.push_back(key);
      }
    }
  }

  Params params;
  const std::string target = qualified(schema, table.name, quote);
  std::string sql = "INSERT INTO " + target;
  std::string list;
  for (const auto& c : columns) list += (list.empty() ? "" : ", ") + quote(c);
  // With no columns, only a single row such as [{}] can become DEFAULT VALUES. Several rows, or an
  // empty array, fail.
  if (columns.empty()) {
    if (rows.size() != 1) {
      return failed({400, "PGRST102", "All object keys must match", std::nullopt, std::nullopt});
    }
    sql += " DEFAULT VALUES";
  } else {
    // The whole array travels as one parameter. json_populate_recordset types each field by the
    // table's row type and gives NULL for absent keys.
    sql += " (" + list + ") SELECT " + list + " FROM json_populate_recordset(NULL::" + target +
           ", " + params.add(rows.dump()) + "::json)";
  }

  if (prefs.resolution != Resolution::none) {
    // Without on_conflict, the table's primary key is the conflict target.
    std::vector<std::string> conflict =
        query.onConflict.empty() ? table.primaryKey : query.onConflict;
    if (conflict.empty()) {
      return failed({400, "42P10",
                     "there is no unique or exclusion constraint matching the ON CONFLICT "
                     "specification",
                     std::nullopt, std::nullopt});
    }
    std::string target;
    for (const auto& c : conflict) {
      // Conflict columns are checked against the table, not against the inserted columns.
      if (!table.column(c)) return failed(columnMissing(table, c));
      target += (target.empty() ? "" : ", ") + quote(c);
    }
    sql += " ON CONFLICT (" + target + ")";
    // DEFAULT VALUES has no columns to overwrite, so it can only do nothing.
    if (prefs.resolution == Resolution::ignoreDuplicates || columns.empty()) {
      sql += " DO NOTHING";
    } else {
      sql += " DO UPDATE SET ";
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ", ";
        // EXCLUDED is the row proposed for insertion, so each inserted column takes its new value.
        sql += quote(columns[i]) + " = EXCLUDED." + quote(columns[i]);
      }
    }
  }

  return finishWrite(table, query, sql, returnRows, quote, params);
}

Built buildUpdate(const Schema& schema, const SchemaTable& table, const ReadQuery& query,
                  const nlohmann::json& patch, bool returnRows, const QuoteFn& quote) {
  Params params;
  const std::string target = qualified(schema, table.name, quote);
  std::vector<std::string> columns;
  // Every patch key must be a column of the table.
  for (const auto& [key, value] : patch.items()) {
    if (!table.column(key)) return failed(bodyColumnMissing(table, key));
    columns.push_back(key);
  }
  if (columns.empty()) {
    // Nothing to change: answer with no rows, like the service does for an empty patch.
    Statement st;
    // The returning form gives the usual (count, json) row with 0 and an empty array. The other
    // form returns no rows, so its tag counts zero.
    st.sql = returnRows ? "SELECT 0::bigint, '[]'::text" : "SELECT 0 WHERE false";
    st.returnsRows = returnRows;
    return {st, {}};
  }
  std::string list;
  for (const auto& c : columns) list += (list.empty() ? "" : ", ") + quote(c);
  // The row subquery reads typed values out of the JSON patch, so '{a,b}' or ["a","b"] both reach
  // a text[] column correctly.
  std::string sql = "UPDATE " + target + " SET (" + list + ") = (SELECT " + list +
                    " FROM json_populate_record(NULL::" + target + ", " + params.add(patch.dump()) +
                    "::json))";
  std::string where;
  // The patch was bound first as $1, so filter values follow from $2.
  if (auto e = renderWhere(&table, query.filters, quote, params, where)) return failed(*e);
  sql += where;
  return finishWrite(table, query, sql, returnRows, quote, params);
}

Built buildDelete(const Schema& schema, const SchemaTable& table, const ReadQuery& query,
                  bool returnRows, const QuoteFn& quote) {
  Params params;
  std::string where;
  if (auto e = renderWhere(&table, query.filters, quote, params, where)) return failed(*e);
  const std::string sql = "DELETE FROM " + qualified(schema, table.name, quote) + where;
  return finishWrite(table, query, sql, returnRows, quote, params);
}

const SchemaFunction* findFunction(const Schema& schema, const std::string& name,
                                   const nlohmann::json& args) {
  // Overloads are tried in the order the multimap holds them, and the first that fits is returned.
  const auto [first, last] = schema.functions.equal_range(name);
  for (auto it = first; it != last; ++it) {
    const SchemaFunction& fn = it->second;
    bool fits = true;
    for (const auto& [key, value] : args.items()) {
      bool known = false;
      // Each key must name an argument. Arguments with an empty name never match a key.
      for (const auto& a : fn.args) known = known || (!a.name.empty() && a.name == key);
      if (!known) {
        fits = false;
        break;
      }
    }
    // The required arguments are taken to be the leading ones. With three arguments and a
    // defaultCount of 1, the first two must be present.
    const std::size_t required = fn.args.size() - static_cast<std::size_t>(fn.defaultCount);
    for (std::size_t i = 0; fits && i < required; ++i) {
      // Checking stops at the first missing required argument.
      fits = args.contains(fn.args[i].name);
    }
    if (fits) return &fn;
  }
  return nullptr;
}

Built buildRpc(const Schema& schema, const SchemaFunction& fn, const nlohmann::json& args,
               const QuoteFn& quote, const ReadQuery& query, bool withTotal) {
  Params params;
  // The arguments reach Postgres as one JSON parameter, unpacked by json_to_record into typed
  // columns (JSON arrays become SQL arrays); the types come from the catalogue, not the client.
  std::string recordDef, call;
  for (const auto& a : fn.args) {
    // Arguments the client omitted are left out of the call, so the function's defaults apply.
    // Their types come from the catalogue entry.
    if (!args.contains(a.name)) continue;
    recordDef += (recordDef.empty() ? "" : ", ") + quote(a.name) + " " + a.type;
    // Named notation binds each argument to the matching column of the unpacked record, e.g. "x"
    // => _vantrel_args."x".
    call += (call.empty() ? "" : ", ") + quote(a.name) + " => " + std::string(kArgs) + "." +
            quote(a.name);
  }
  const std::string function = qualified(schema, fn.name, quote) + "(" + call + ")";
  std::string from;
  // Without arguments there is no record to unpack, and the function is called directly in FROM.
  if (!recordDef.empty()) {
    from = "json_to_record(" + params.add(args.dump()) + "::json) AS " + std::string(kArgs) + "(" +
           recordDef + "), LATERAL ";
  }
  Statement st;
  if (fn.returnsVoid) {
    // A void call still answers the (count, json) shape, with count 1 and a NULL body.
    st.sql = "SELECT 1::bigint, NULL::text FROM " + from + function + " " + std::string(kRows);
  } else if (fn.returnsSet) {
    // The call's rows as a derived table, read like a table.
    Built read = readFrom("(SELECT " + std::string(kRows) + "_call.* FROM " + from + function +
                              " " + std::string(kRows) + "_call) " + std::string(kRows) + "_fn",
                          nullptr, query, quote, params, withTotal);
    // The table is null, so names in select, filters and order go unchecked. The arguments'
    // placeholder is $1 and filter values follow it.
    if (!read.ok()) return read;
    st = std::move(*read.statement);
  } else {
    // A single-valued call yields one row, serialised as a JSON object with to_json.
    st.sql = "SELECT 1::bigint, to_json(" + std::string(kRows) + ")::text FROM " + from + function +
             " " + std::string(kRows);
  }
  // The set-returning path already moved the parameters into its statement. The other paths take
  // them here.
  if (st.params.empty()) st.params = params.take();
  // Immutable ('i') and stable ('s') functions count as read-only, volatile ones do not.
  st.readOnly = fn.volatility == 'i' || fn.volatility == 's';
  return {st, {}};
}

}  // namespace local_backend::rest
