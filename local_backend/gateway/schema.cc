/*
 * Loads a snapshot of one database schema from the PostgreSQL catalogue and shares it among worker
 * threads. `loadSchema` runs three catalogue queries in turn, each with the schema name bound as
 * `$1`, and fills one `Schema`: first the columns (which also create the table entries), then the
 * primary keys of those tables, then the functions with their input arguments. `SchemaCache` keeps
 * one immutable snapshot behind a mutex. `get` loads it on first use, and `reloadAfterMiss`
 * replaces it at most once per second. Callers keep whichever `shared_ptr` they received, so a
 * reload never changes a snapshot that is already in use.
 */
#include "schema.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "db_call.h"

namespace local_backend {
namespace {

// Clears the result when the scope ends, including when a row handler throws partway through, for
// example on bad JSON or a missing key.
struct ResultGuard {
  PGresult* res;
  ~ResultGuard() { PQclear(res); }
};

// Returns a result that the caller must clear. On any status other than `PGRES_TUPLES_OK` it
// clears the result itself and throws, taking the message from the connection when there is no
// result.
PGresult* run(PGconn* conn, const char* sql, const std::string& schemaName) {
  const char* params[] = {schemaName.c_str()};
  PGresult* res = db::exec(conn, sql, 1, params);
  if (PQresultStatus(res) != PGRES_TUPLES_OK) {
    const std::string message = res ? PQresultErrorMessage(res) : PQerrorMessage(conn);
    PQclear(res);
    throw std::runtime_error("schema query failed: " + message);
  }
  return res;
}

// The relkinds are ordinary tables, views, materialized views, partitioned tables and foreign
// tables. `attnum > 0` skips system columns, and the ordering keeps each table's columns in
// declaration order.
constexpr const char* kColumnsSql = R"sql(
select c.relname, a.attname, format_type(a.atttypid, a.atttypmod)
from pg_class c
join pg_namespace n on n.oid = c.relnamespace
join pg_attribute a on a.attrelid = c.oid
where n.nspname = $1 and c.relkind in ('r', 'v', 'm', 'p', 'f')
  and a.attnum > 0 and not a.attisdropped
order by c.relname, a.attnum)sql";

// Orders each table's key columns by their position in the index key, not by column number, so a
// key declared as (b, a) is listed b, a.
constexpr const char* kPrimaryKeySql = R"sql(
select c.relname, a.attname
from pg_index i
join pg_class c on c.oid = i.indrelid
join pg_namespace n on n.oid = c.relnamespace
join pg_attribute a on a.attrelid = c.oid and a.attnum = any(i.indkey)
where n.nspname = $1 and i.indisprimary
order by c.relname, array_position(i.indkey::int2[], a.attnum))sql";

// Input arguments only (modes in, inout, variadic); output columns come back in the JSON rows.
constexpr const char* kFunctionsSql = R"sql(
select p.proname, p.proretset, p.prorettype = 'void'::regtype, p.provolatile, p.pronargdefaults,
  coalesce((
    select json_agg(json_build_object('name', coalesce(p.proargnames[o.i], ''),
                                      'type', format_type(o.t, null)) order by o.i)
    from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) with ordinality as o(t, i)
    where coalesce(p.proargmodes[o.i], 'i') in ('i', 'b', 'v')), '[]')::text
from pg_proc p
join pg_namespace n on n.oid = p.pronamespace
where n.nspname = $1 and p.prokind = 'f')sql";

}  // namespace

// Linear scan that returns the first column with that name, or null.
const SchemaColumn* SchemaTable::column(const std::string& wanted) const {
  for (const auto& c : columns) {
    if (c.name == wanted) return &c;
  }
  return nullptr;
}

const SchemaTable* Schema::table(const std::string& wanted) const {
  const auto it = tables.find(wanted);
  return it == tables.end() ? nullptr : &it->second;
}

Schema loadSchema(PGconn* conn, const std::string& schemaName) {
  Schema schema;
  schema.name = schemaName;
  {
    ResultGuard r{run(conn, kColumnsSql, schemaName)};
    for (int i = 0; i < PQntuples(r.res); ++i) {
      // `operator[]` creates the table the first time one of its columns appears; later rows for
      // the same relname append to it.
      SchemaTable& t = schema.tables[PQgetvalue(r.res, i, 0)];
      t.name = PQgetvalue(r.res, i, 0);
      t.columns.push_back({PQgetvalue(r.res, i, 1), PQgetvalue(r.res, i, 2)});
    }
  }
  {
    ResultGuard r{run(conn, kPrimaryKeySql, schemaName)};
    for (int i = 0; i < PQntuples(r.res); ++i) {
      // A key row for a relation that had no column rows is dropped rather than creating an empty
      // table.
      const auto it = schema.tables.find(PQgetvalue(r.res, i, 0));
      if (it != schema.tables.end()) it->second.primaryKey.emplace_back(PQgetvalue(r.res, i, 1));
    }
  }
  {
    ResultGuard r{run(conn, kFunctionsSql, schemaName)};
    for (int i = 0; i < PQntuples(r.res); ++i) {
      SchemaFunction f;
      f.name = PQgetvalue(r.res, i, 0);
      // libpq returns booleans in text form as "t" or "f", so only the first character is checked.
      f.returnsSet = PQgetvalue(r.res, i, 1)[0] == 't';
      f.returnsVoid = PQgetvalue(r.res, i, 2)[0] == 't';
      f.volatility = PQgetvalue(r.res, i, 3)[0];
      // `pronargdefaults` is the count of trailing input arguments that have defaults.
      f.defaultCount = std::atoi(PQgetvalue(r.res, i, 4));
      // Column 5 is always a JSON array, "[]" when the function has no input arguments, so parsing
      // and iterating needs no special case.
      for (const auto& arg : nlohmann::json::parse(PQgetvalue(r.res, i, 5))) {
        f.args.push_back({arg.at("name").get<std::string>(), arg.at("type").get<std::string>()});
      }
      // `emplace` into the multimap keeps every overload that shares a name.
      schema.functions.emplace(f.name, std::move(f));
    }
  }
  return schema;
}

// Loads once and then returns the same snapshot. If `loadSchema` throws, `schema_` stays null and
// the next call tries again. Other workers wait on the mutex while a load runs.
std::shared_ptr<const Schema> SchemaCache::get(PGconn* conn) {
  std::lock_guard lock(mutex_);
  if (!schema_) {
    schema_ = std::make_shared<const Schema>(loadSchema(conn));
    loadedAt_ = std::chrono::steady_clock::now();
  }
  return schema_;
}

std::shared_ptr<const Schema> SchemaCache::reloadAfterMiss(PGconn* conn) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // Example: a snapshot loaded at 10.2 s and a miss at 10.9 s gives 0.7 s, so the old snapshot is
  // returned; a miss at 11.3 s reloads it.
  if (!schema_ || now - loadedAt_ >= std::chrono::seconds(1)) {
    schema_ = std::make_shared<const Schema>(loadSchema(conn));
    loadedAt_ = now;
  }
  return schema_;
}

}  // namespace local_backend
