#pragma once
// What the REST layer may name: the tables, views and functions of the exposed schema as the live
// catalogue describes them. Every identifier in a request is looked up here before it reaches SQL.

#include <libpq-fe.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace local_backend {

struct SchemaColumn {
  std::string name;
  std::string type;  // as format_type() prints it, e.g. "text[]", "timestamp with time zone"
};

struct SchemaTable {
  std::string name;
  std::vector<SchemaColumn> columns;
  std::vector<std::string> primaryKey;
  const SchemaColumn* column(const std::string& name) const;
};

struct SchemaFunctionArg {
  std::string name;
  std::string type;
};

struct SchemaFunction {
  std::string name;
  std::vector<SchemaFunctionArg> args;  // input arguments only, in declaration order
  int defaultCount = 0;                 // the last defaultCount args may be left out
  bool returnsSet = false;
  bool returnsVoid = false;
  char volatility = 'v';  // 'i'mmutable, 's'table, 'v'olatile
};

struct Schema {
  std::string name = "public";
  std::map<std::string, SchemaTable> tables;
  std::multimap<std::string, SchemaFunction> functions;  // overloads share a name
  const SchemaTable* table(const std::string& name) const;
};

// Reads the exposed schema from the catalogue. Throws std::runtime_error when a query fails.
Schema loadSchema(PGconn* conn, const std::string& schemaName = "public");

// One snapshot shared by all workers. A lookup miss may reload it (a migration may have run since
// start-up), but at most once per second so that requests for unknown names cannot turn into a
// stream of catalogue scans.
class SchemaCache {
 public:
  std::shared_ptr<const Schema> get(PGconn* conn);
  // Reloads when the snapshot is older than the minimum interval; returns the newest snapshot.
  std::shared_ptr<const Schema> reloadAfterMiss(PGconn* conn);

 private:
  std::mutex mutex_;
  std::shared_ptr<const Schema> schema_;
  std::chrono::steady_clock::time_point loadedAt_{};
};

}  // namespace local_backend
