#pragma once
// Every database call the gateway makes waits a bounded time. The server side cancels a statement
// after the statement time-out; a database that does not answer at all (stopped, or its machine
// stalled) is given up on by the worker a moment later, and that connection is dropped so the next
// request starts on a fresh one.

#include <libpq-fe.h>

#include <chrono>
#include <string>

namespace local_backend::db {

// SQLSTATE the server reports for a statement it cancelled on time-out; the gateway reports its own
// give-ups with the same code.
inline constexpr const char* kTimeoutState = "57014";

struct CallLimits {
  std::chrono::milliseconds statement{5000};
  // Extra wait for the server's own cancellation to arrive before the worker gives up.
  std::chrono::milliseconds grace{2000};
  int connectSeconds = 3;
};

// Set once per worker thread before its first call; calls on that thread use these limits.
void setThreadLimits(const CallLimits& limits);

// PQconnectdb with the thread's limits: a connect time-out and the statement time-out as a session
// setting. Never returns nullptr; check PQstatus.
PGconn* connect(const std::string& connInfo);

// PQexecParams with the thread's limits (text parameters and results). Returns nullptr when no
// result came: the connection is broken, or the database did not answer in time (then
// lastCallTimedOut() is true and the connection has been shut down).
PGresult* exec(PGconn* conn, const char* sql, int paramCount = 0,
               const char* const* values = nullptr);

bool lastCallTimedOut();

// The thread's statement time-out, for messages.
std::chrono::milliseconds statementTimeout();

}  // namespace local_backend::db
