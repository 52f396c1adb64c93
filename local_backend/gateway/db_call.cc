#include "db_call.h"

#include <poll.h>
#include <sys/socket.h>

namespace local_backend::db {
namespace {

thread_local CallLimits limits;
thread_local bool timedOut = false;

using Clock = std::chrono::steady_clock;

// Waits until the connection's socket is ready for `events` or the deadline passes.
bool waitFor(PGconn* conn, short events, Clock::time_point deadline) {
  const int fd = PQsocket(conn);
  if (fd < 0) return false;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n == 0) return false;
    // EINTR: wait again for what is left.
  }
}

// The database did not answer: cut the connection so libpq marks it broken (a cancel request
// would itself wait on the unresponsive server).
void abandon(PGconn* conn) {
  timedOut = true;
  if (const int fd = PQsocket(conn); fd >= 0) shutdown(fd, SHUT_RDWR);
  PQconsumeInput(conn);
  while (PGresult* r = PQgetResult(conn)) {
    PQclear(r);
    if (PQstatus(conn) != CONNECTION_OK) break;
  }
}

}  // namespace

void setThreadLimits(const CallLimits& l) {
  limits = l;
}

std::chrono::milliseconds statementTimeout() {
  return limits.statement;
}

bool lastCallTimedOut() {
  return timedOut;
}

PGconn* connect(const std::string& connInfo) {
  const std::string connectTimeout = std::to_string(limits.connectSeconds);
  // A transaction left open by a stalled client must not hold its locks for ever either.
  const std::string options = "-c statement_timeout=" + std::to_string(limits.statement.count()) +
                              " -c idle_in_transaction_session_timeout=" +
                              std::to_string(limits.statement.count() + limits.grace.count());
  const char* keys[] = {"dbname", "connect_timeout", "options", nullptr};
  const char* values[] = {connInfo.c_str(), connectTimeout.c_str(), options.c_str(), nullptr};
  // expand_dbname: the first value is the whole connection string; the later keys add to it.
  return PQconnectdbParams(keys, values, 1);
}

PGresult* exec(PGconn* conn, const char* sql, int paramCount, const char* const* values) {
  timedOut = false;
  if (!PQsendQueryParams(conn, sql, paramCount, nullptr, values, nullptr, nullptr, 0)) {
    return nullptr;
  }
  const auto deadline = Clock::now() + limits.statement + limits.grace;
  while (true) {
    const int flushed = PQflush(conn);
    if (flushed == 0) break;
    if (flushed < 0) return nullptr;
    if (!waitFor(conn, POLLOUT | POLLIN, deadline)) {
      abandon(conn);
      return nullptr;
    }
    if (!PQconsumeInput(conn)) break;
  }
  // One statement gives one result (an error included) and then none; keep the last, as PQexec.
  PGresult* last = nullptr;
  while (true) {
    while (PQisBusy(conn)) {
      if (!waitFor(conn, POLLIN, deadline)) {
        if (last) PQclear(last);
        abandon(conn);
        return nullptr;
      }
      if (!PQconsumeInput(conn)) break;  // broken: PQgetResult reports it
    }
    PGresult* r = PQgetResult(conn);
    if (!r) break;
    if (last) PQclear(last);
    last = r;
    if (PQstatus(conn) != CONNECTION_OK) break;
  }
  return last;
}

}  // namespace local_backend::db
