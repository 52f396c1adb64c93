#pragma once
// The local auth service behind /auth/v1. Libraries beyond the gateway's own: OpenSSL libcrypto
// (HMAC, SHA-256, RAND_bytes) and libpq; passwords are hashed inside Postgres with pgcrypto.

#include <libpq-fe.h>

#include "../http_types.h"

namespace local_backend::auth {

// Answers one /auth/v1 request. req.path is the part after /auth/v1 (e.g. "/token"). Runs on a
// gateway worker thread with that worker's own connection; it may run SQL on conn but never touches
// GLib main-loop state.
HttpResponse handle(const HttpRequest& req, PGconn* conn, const GatewayConfig& cfg);

}  // namespace local_backend::auth
