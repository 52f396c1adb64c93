/*
 * Runs parameterised statements over one libpq connection and hands back Rows objects, each of
 * which frees its own PGresult. Failures and timeouts become SqlError carrying the SQLSTATE when
 * libpq supplies one. Transaction sends begin and a UTC time-zone setting on construction, and
 * rolls back in its destructor unless commit ran.
 */
#include "sql.h"

#include "../db_call.h"

namespace local_backend::auth {

Rows::~Rows() {
  if (result_ != nullptr) PQclear(result_);
}

int Rows::size() const {
  return result_ == nullptr ? 0 : PQntuples(result_);
}

bool Rows::isNull(int row, int col) const {
  return PQgetisnull(result_, row, col) != 0;
}

std::string Rows::text(int row, int col) const {
  // Null and empty text both come back as "". Callers that need to tell them apart use isNull or
  // optional.
  if (isNull(row, col)) return {};
  return std::string(PQgetvalue(result_, row, col),
                     static_cast<std::size_t>(PQgetlength(result_, row, col)));
}

std::optional<std::string> Rows::optional(int row, int col) const {
  if (isNull(row, col)) return std::nullopt;
  return text(row, col);
}

Rows Sql::run(const char* statement, const std::vector<SqlParam>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  // A nullopt becomes a null pointer, which libpq sends as SQL NULL. The pointers stay valid
  // because params outlives the call.
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  PGresult* result = db::exec(conn_, statement, static_cast<int>(params.size()), values.data());
  if (result == nullptr && db::lastCallTimedOut()) {
    throw SqlError("the database did not answer in time", db::kTimeoutState);
  }
  const auto status = result == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    std::string state;
    // The connection's error message is the fallback when there is no result or no primary message
    // field.
    std::string message = PQerrorMessage(conn_);
    if (result != nullptr) {
      if (const char* s = PQresultErrorField(result, PG_DIAG_SQLSTATE)) state = s;
      if (const char* m = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) message = m;
      PQclear(result);
    }
    throw SqlError(message, state);
  }
  return Rows(result);
}

Transaction::Transaction(Sql& sql) : sql_(sql) {
  sql_.run("begin isolation level read committed");
  // Passing true to set_config limits the setting to this transaction.
  sql_.run("select set_config('TimeZone', 'UTC', true)");
}

Transaction::~Transaction() {
  // The rollback calls db::exec directly instead of run, so the destructor cannot throw while
  // another exception is unwinding.
  if (open_) PQclear(db::exec(sql_.connection(), "rollback"));
}

void Transaction::commit() {
  sql_.run("commit");
  // open_ is cleared only after commit returns. If the commit throws, the destructor still sends
  // rollback.
  open_ = false;
}

}  // namespace local_backend::auth
